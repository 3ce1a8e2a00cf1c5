#include "platform/ui/QtHelpService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
