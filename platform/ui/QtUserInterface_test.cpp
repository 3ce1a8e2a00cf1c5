#include "platform/ui/QtUserInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fstream>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

TEST(QtUserInterface, WarningQuestionAnswersNoOnEnter) {
  QtUserInterface ui;
  QString shownIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shownIcon = box->icon() == QMessageBox::Warning ? "warning" : "other";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &enter);
  });
  EXPECT_EQ(ui.AskYesNoWarning("Quit Operation", "Lose the results?", nullptr), UiAnswer::no);
  EXPECT_EQ(shownIcon, "warning");
}

TEST(QtUserInterface, OpenChooserShowsTheDescriptionOfTheFileUnderSelection) {
  QtUserInterface ui;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.filePath("a.cam").toStdString();
  std::ofstream(file) << "x";
  UiFileRequest request;
  request.directory = dir.path().toStdString();
  request.filters = {{"Cameras", "*.cam"}};
  request.describe = [](const std::string& path, QWidget* window) {
    window->findChild<QLineEdit*>("id1154")->setText(QString::fromStdString("about " + path));
  };
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Q_EMIT dialog->currentChanged(QString::fromStdString(file));
    shown = dialog->findChild<QLineEdit*>("id1154")->text();
    dialog->reject();
  });
  EXPECT_EQ(ui.ChooseOpenFile(request, nullptr), std::nullopt);
  EXPECT_EQ(shown.toStdString(), "about " + file);
}
