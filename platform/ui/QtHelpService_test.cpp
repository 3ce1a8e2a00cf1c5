#include "platform/ui/QtHelpService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(QtHelpService, LocatesNamesBesideTheProgramAndPathsAsGiven) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string program = dir.path().toStdString();
  {
    QFile file(dir.filePath("velmaro.hlp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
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
  const std::string found = QtHelpService::Locate("own-help.html", dir.filePath("bin").toStdString());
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
    EXPECT_EQ(url.fragment(QUrl::FullyEncoded).toStdString(), c.fragment) << c.keyword;
  }
}
