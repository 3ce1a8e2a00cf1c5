/*
 * Resolves the program's folder and start folder, and moves the process's current folder while
 * remembering it in the settings. The start folder must be captured before the first move, since
 * relative paths are later resolved against it.
 */
#include "Tarquil/framework/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Settings.h"

std::string ProgramFilesDirectory() {
  std::string path = preferences ? preferences->Get(kSettingPath) : std::string();
  // Qt knows the program's directory only once an application object exists; without one the
  // result stays empty.
  if (path.empty() && QCoreApplication::instance()) path = QCoreApplication::applicationDirPath().toStdString();
  return path;
}

std::string StartDirectory() {
  static const std::string start = QDir::currentPath().toStdString();
  return start;
}

std::string FromStartDirectory(const std::string& path) {
  if (path.empty() || QDir::isAbsolutePath(QString::fromStdString(path))) return path;
  // Cleaning removes dot segments: "../a.cam" from "/data/run" becomes "/data/a.cam".
  return QDir::cleanPath(QDir(QString::fromStdString(StartDirectory())).filePath(QString::fromStdString(path)))
      .toStdString();
}

void UseFolder(const std::string& dir) {
  if (dir.empty()) return;
  const QFileInfo info(QString::fromStdString(dir));
  if (!info.isDir() || !QDir::setCurrent(info.absoluteFilePath())) return;
  // Read back after the change, so a relative dir is stored as an absolute path.
  const std::string absolute = QDir::currentPath().toStdString();
  if (preferences && preferences->Get(kSettingLastFolder) != absolute)
    preferences->Write(kSettingLastFolder, absolute.c_str());
}

void StartInLastFolder() {
  // Called for its side effect: it fixes the start folder before setCurrent changes it.
  StartDirectory();
  const std::string last = preferences ? preferences->Get(kSettingLastFolder) : std::string();
  if (!last.empty() && QFileInfo(QString::fromStdString(last)).isDir() && QDir::setCurrent(QString::fromStdString(last)))
    return;
  QDir::setCurrent(QDir::homePath());
}
