/*
 * Drives the real Qt boxes and choosers of QtUserInterface. The calls under test block until their
 * window closes, so each test first queues a zero-delay timer; it fires inside the window's own
 * event loop, where the lambda finds the active modal window, inspects it and closes it. What the
 * lambda saw travels out through captured locals, which are checked once the call has returned. A
 * QApplication has to exist beforehand, because without one the methods return early and no window
 * opens.
 */
#include "platform/ui/QtUserInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fstream>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

TEST(QtUserInterface, WarningQuestionAnswersNoOnEnter) {
  QtUserInterface ui;
  QString shownIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shownIcon = box->icon() == QMessageBox::Warning ? "warning" : "other";
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes where a user's would: to the widget with focus, or to the box itself when
    // nothing has it.
    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &enter);
  });
  EXPECT_EQ(ui.AskYesNoWarning("Quit Operation", "Lose the results?", nullptr), UiAnswer::no);
  // Also proves that a box appeared: without a QApplication the answer would be no as well, but
  // shownIcon would stay empty.
  EXPECT_EQ(shownIcon, "warning");
}

TEST(QtUserInterface, OpenChooserShowsTheDescriptionOfTheFileUnderSelection) {
  QtUserInterface ui;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.filePath("a.cam").toStdString();
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // chooser opens; the description is only requested for an existing file.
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
    // Emitting the signal directly avoids waiting for the folder to load. The connected slot runs
    // before the emit returns, so the next line can read the field.
    Q_EMIT dialog->currentChanged(QString::fromStdString(file));
    shown = dialog->findChild<QLineEdit*>("id1154")->text();
    dialog->reject();
  });
  EXPECT_EQ(ui.ChooseOpenFile(request, nullptr), std::nullopt);
  EXPECT_EQ(shown.toStdString(), "about " + file);
}

// Each kind of box is wide enough for its title: the title's text and, at the least,
// room on one side for the window manager's three buttons of a line and a half each
// (Qt leaves 50 pixels, and the title was cut).
TEST(QtUserInterface, MessageBoxesAreWideEnoughForTheirTitle) {
  const std::string title = "Camera Calibrator - the photographs of this project were not found";
  const std::vector<std::function<void(QtUserInterface&)>> boxes = {
      [&](QtUserInterface& ui) { ui.ShowMessage(UiIcon::warning, title, "Gone.", nullptr); },
      [&](QtUserInterface& ui) { ui.AskYesNo(title, "Look?", nullptr); },
      [&](QtUserInterface& ui) { ui.AskYesNoWarning(title, "Lose them?", nullptr); },
      [&](QtUserInterface& ui) { ui.AskYesNoCancel(title, "Save?", nullptr); }};
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  // Three buttons of one and a half heights make 4.5 heights. Multiplying before the integer
  // division keeps the half: a height of 15 gives 135 / 2 = 67.
  const int needed = metrics.horizontalAdvance(QString::fromStdString(title)) + 9 * metrics.height() / 2;
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    QtUserInterface ui;
    int width = 0;
    QString shownTitle;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      width = box->width();
      shownTitle = box->windowTitle();
      // Escape works on all four kinds since each names an escape button: OK, No or Cancel.
      QTest::keyClick(box, Qt::Key_Escape);
    });
    boxes[i](ui);
    EXPECT_EQ(shownTitle.toStdString(), title);
    EXPECT_GE(width, needed);
  }
}

// The open and save choosers show a file's size, date and name whole in the detail view:
// each column is as wide as its cells need (the size was cut to "594...tes").
TEST(QtUserInterface, FileChoosersShowSizesDatesAndNamesWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The last name has 38 characters, below the 48 average characters at which the chooser stops
  // widening for a name.
  for (const auto& [name, bytes] : {std::pair{"small.qrj", 594}, std::pair{"large.qrj", 123456789},
                                    std::pair{"the-left-camera-calibrated-at-noon.qrj", 1}}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(bytes));
  }
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    QtUserInterface ui;
    UiFileRequest request;
    request.directory = dir.path().toStdString();
    request.filters = {{"Projects", "*.qrj"}};
    struct Column {
      int section, shown, needed;
    };
    std::vector<Column> columns;
    int rows = 0;
    // Queued before the chooser queues its own widening timer, so the lambda must let events run
    // before it measures.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* model = dialog->findChild<QFileSystemModel*>();
      ASSERT_NE(model, nullptr);
      QTreeView* tree = nullptr;
      for (QTreeView* view : dialog->findChildren<QTreeView*>())
        if (view->model() == model) tree = view;
      ASSERT_NE(tree, nullptr);
      ASSERT_TRUE(tree->isVisible());  // the detail view
      // Until the folder has loaded and the view has laid it out.
      if (QTest::qWaitFor([&] { return model->rowCount(tree->rootIndex()) == 3; })) QCoreApplication::processEvents();
      rows = model->rowCount(tree->rootIndex());
      // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, hence the
      // base pointer.
      const QAbstractItemView* view = tree;
      for (int section = 0; section < tree->header()->count(); ++section)
        if (!tree->header()->isSectionHidden(section))
          columns.push_back({section, tree->header()->sectionSize(section), view->sizeHintForColumn(section)});
      dialog->reject();
    });
    if (save)
      ui.ChooseSaveFile(request, nullptr);
    else
      ui.ChooseOpenFile(request, nullptr);
    // If the lambda gave up early, columns would be empty and the width loop would pass without
    // checking anything.
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(columns.size(), 4u);  // name, size, type, date
    for (const Column& c : columns) EXPECT_GE(c.shown, c.needed) << "column " << c.section;
  }
}
