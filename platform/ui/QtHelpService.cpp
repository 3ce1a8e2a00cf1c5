#include "platform/ui/QtHelpService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {

bool IsRegularFile(const QString& path) {
  QFileInfo info(path);
  return info.exists() && info.isFile();
}

}  // namespace

std::string QtHelpService::Locate(const std::string& file, const std::string& programDir) {
  if (file.empty()) return {};
  const QString name = QString::fromStdString(file);
  if (name.contains(QLatin1Char('/'))) {
    return IsRegularFile(name) ? QFileInfo(name).absoluteFilePath().toStdString() : std::string();
  }
  for (const QString& dir : {QDir::currentPath(), QString::fromStdString(programDir)}) {
    if (dir.isEmpty()) continue;
    QString path = QDir(dir).filePath(name);
    if (IsRegularFile(path)) return QFileInfo(path).absoluteFilePath().toStdString();
  }
  return {};
}

bool QtHelpService::ShowHelp(const std::string& file, HelpCommand, const std::string&, QWidget*) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  std::string path = Locate(file, QCoreApplication::applicationDirPath().toStdString());
  if (path.empty()) return false;
  // The path goes to the desktop as a file URL, never through a shell.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
