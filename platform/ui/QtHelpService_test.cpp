/*
 * Checks the help service from file lookup up to the visible window. The lookup and address tests
 * call the static helpers on temporary folders; the window tests open the real calib3.html, which
 * Locate must be able to find from where the tests run. HelpWindow is one shared window, so each
 * test that opens it takes it over and deletes it, and the next starts with a new one. The window
 * tests need a QApplication, without which ShowHelp returns false.
 */
#include "platform/ui/QtHelpService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "platform/ui/HelpWindow.h"

TEST(QtHelpService, LocatesNamesBesideTheProgramAndPathsAsGiven) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string program = dir.path().toStdString();
  {
    // Opening for writing creates an empty file, which is enough for a lookup; the block closes it
    // first.
    QFile file(dir.filePath("velmaro.hlp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // A folder with a help file's name shows that Locate wants a regular file, not just an existing
  // path.
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.hlp"));
  const std::string full = dir.filePath("velmaro.hlp").toStdString();

  EXPECT_EQ(QtHelpService::Locate("velmaro.hlp", program), full);
  EXPECT_EQ(QtHelpService::Locate(full, ""), full);
  EXPECT_EQ(QtHelpService::Locate("tutors.hlp", program), "");
  EXPECT_EQ(QtHelpService::Locate("folder.hlp", program), "");  // not a file
  EXPECT_EQ(QtHelpService::Locate(program + "/missing.hlp", program), "");
  EXPECT_EQ(QtHelpService::Locate("", program), "");
}

TEST(QtHelpService, MissingFileIsReportedAsFailure) {
  QtHelpService service;
  // ShowHelp gives up before it calls HelpWindow::Instance, so no window is left behind for other
  // tests.
  EXPECT_FALSE(service.ShowHelp("no-such-help-file.hlp", HelpCommand::keyword, "Progress Dialog",
                                nullptr));
}

TEST(QtHelpService, InstalledDocumentIsFoundBesideTheProgram) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("share/calib3/help"));
  {
    QFile file(dir.filePath("share/calib3/help/own-help.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // From bin, the installed folder is reached as bin/../share/calib3/help.
  const std::string found = QtHelpService::Locate("own-help.html", dir.filePath("bin").toStdString());
  // Canonical paths make this hold however the ".." or a linked temporary folder is spelled.
  EXPECT_EQ(QFileInfo(QString::fromStdString(found)).canonicalFilePath(),
            QFileInfo(dir.filePath("share/calib3/help/own-help.html")).canonicalFilePath());
  // The program's own document is found in the source tree when nothing is installed.
  EXPECT_FALSE(QtHelpService::Locate("calib3.html", dir.filePath("bin").toStdString()).empty());
}

TEST(QtHelpService, RequestsBecomeAddressesInTheDocument) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("help.html");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The ids must really be in the file, since HelpUrl reads it to choose between topic and
    // search.
    file.write("<h2 id=\"progress-dialog\">Progress</h2><h2 id=\"calibration-scale-dialog\">Scale</h2>");
  }
  struct Case {
    HelpCommand command;
    std::string keyword;
    const char* fragment;
  };
  const Case cases[] = {
      {HelpCommand::contents, "", "contents"},
      {HelpCommand::keyword, "Progress Dialog", "progress-dialog"},
      {HelpCommand::keyword, "  Calibration Scale  Dialog", "calibration-scale-dialog"},
      {HelpCommand::keyword, "No such topic", "search=No%20such%20topic"},
      {HelpCommand::partialKeyword, "", "index"},
      {HelpCommand::partialKeyword, "scale", "search=scale"},
      {HelpCommand::partialKeyword, "K1 & K2", "search=K1%20%26%20K2"},
  };
  for (const Case& c : cases) {
    const QUrl url = QtHelpService::HelpUrl(path.toStdString(), c.command, c.keyword);
    EXPECT_TRUE(url.isLocalFile()) << c.keyword;
    EXPECT_EQ(url.toLocalFile(), path) << c.keyword;
    // Fully encoded, because the default form of fragment() would turn %20 back into a space.
    EXPECT_EQ(url.fragment(QUrl::FullyEncoded).toStdString(), c.fragment) << c.keyword;
  }
}

// The installed document in the program's own window, without a desktop browser: a
// topic scrolls to its anchor, a search finds the word and the search line goes on.
TEST(QtHelpService, HelpShowsInTheProgramsOwnWindowAtTheTopicOrTheWordSought) {
  QtHelpService service;
  QWidget owner;
  ASSERT_TRUE(service.ShowHelp("calib3.html", HelpCommand::keyword, "Progress Dialog", &owner));
  // Declared after owner, so it is destroyed first and leaves owner's children; the other order
  // would delete the window twice.
  std::unique_ptr<HelpWindow> window(HelpWindow::Existing());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  QTextBrowser* browser = window->Browser();
  EXPECT_EQ(browser->source().fileName(), "calib3.html");
  EXPECT_TRUE(browser->document()->toPlainText().contains("Index and search"));
  window->resize(600, 400);
  // The topic's heading is in view, not the document's start.
  EXPECT_GT(browser->verticalScrollBar()->value(), 0);
  const int atTopic = browser->verticalScrollBar()->value();

  ASSERT_TRUE(service.ShowHelp("calib3.html", HelpCommand::partialKeyword, "squareness", &owner));
  EXPECT_EQ(HelpWindow::Existing(), window.get());  // one window
  EXPECT_EQ(window->SearchField()->text(), "squareness");
  EXPECT_EQ(browser->textCursor().selectedText().toLower(), "squareness");
  const int first = browser->textCursor().position();
  QTest::keyClick(window->SearchField(), Qt::Key_Return);
  // A different position means the search moved on; with only one place in the document it would
  // wrap round to the same one.
  EXPECT_NE(browser->textCursor().position(), first);
  EXPECT_EQ(browser->textCursor().selectedText().toLower(), "squareness");
  // Typing a new word searches from the start.
  window->SearchField()->clear();
  // Each key emits textEdited and restarts the search, so the cursor ends at the first "scale",
  // not at one after "squareness".
  QTest::keyClicks(window->SearchField(), "scale");
  EXPECT_EQ(browser->textCursor().selectedText().toLower(), "scale");
  EXPECT_NE(browser->verticalScrollBar()->value(), atTopic);
}

// The document's pictures (the results window, the report) show in the help window:
// each image it names is found beside the document and decodes.
TEST(QtHelpService, HelpWindowShowsTheDocumentsPictures) {
  QtHelpService service;
  QWidget owner;
  ASSERT_TRUE(service.ShowHelp("calib3.html", HelpCommand::keyword, "Calibration Results", &owner));
  std::unique_ptr<HelpWindow> window(HelpWindow::Existing());
  ASSERT_NE(window, nullptr);
  QTextDocument* document = window->Browser()->document();
  QStringList names;
  // Pictures are text fragments with an image format, so every fragment of every block is looked
  // at.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) names << it.fragment().charFormat().toImageFormat().name();
  // Without a minimum, the loop below would pass on a document with no pictures.
  EXPECT_GE(names.size(), 6);
  for (const QString& name : names) {
    // The resource may come back as undecoded bytes or as an image; both are handled.
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
    QImage image;
    if (resource.userType() == QMetaType::QByteArray)
      image = QImage::fromData(resource.toByteArray());
    else
      image = qvariant_cast<QImage>(resource);
    EXPECT_FALSE(image.isNull()) << name.toStdString();
  }
}
