#include "platform/ui/QtUserInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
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
