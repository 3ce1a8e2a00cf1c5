/*
 * Answers version questions about a program file from a value compiled into the running program,
 * without reading the file. A command line goes through ProgramPath to a path, GetSize compares
 * that path with the running program through IsProgramFile, and Query gives the version when
 * GetSize is not 0 and the key matches. IsProgramFile and CommandLine depend on a
 * QCoreApplication; without one they answer false and an empty string.
 */
#include "Tarquil/shell/FileVersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "Tarquil/framework/Folders.h"

#ifndef CALIB3_VERSION
#define CALIB3_VERSION ""
#endif

namespace {

// Whether path names the running program's file (a bare name is looked up on PATH).
bool IsProgramFile(const std::string& path) {
  if (path.empty() || !QCoreApplication::instance()) return false;
  QString file = QString::fromStdString(path);
  if (!file.contains(QLatin1Char('/'))) {
    QString found = QStandardPaths::findExecutable(file);
    if (!found.isEmpty()) file = found;
  } else {
    // As the program was started: the current folder has moved since.
    file = QString::fromStdString(FromStartDirectory(path));
  }
  // Canonical paths resolve links, so a link to the program matches too. They are empty for a file
  // that does not exist, and the test of own keeps two empty paths from counting as equal.
  QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  QString named = QFileInfo(file).canonicalFilePath();
  return !own.isEmpty() && named == own;
}

}  // namespace

std::string FileVersionInfo::BuildVersion() { return CALIB3_VERSION; }

int FileVersionInfo::GetSize(const std::string& path) {
  if (BuildVersion().empty() || !IsProgramFile(path)) return 0;
  // The size of the one entry this information holds, with its key.
  return static_cast<int>(std::string(kFileVersionKey).size() + BuildVersion().size() + 2);
}

std::string FileVersionInfo::Query(const std::string& path, const std::string& key) {
  if (GetSize(path) == 0 || key != kFileVersionKey) return std::string();
  return BuildVersion();
}

std::string FileVersionInfo::CommandLine() {
  std::string line;
  if (!QCoreApplication::instance()) return line;
  const QStringList arguments = QCoreApplication::arguments();
  for (const QString& argument : arguments) {
    if (!line.empty()) line += ' ';
    std::string text = argument.toStdString();
    if (text.find(' ') != std::string::npos)
      line += '"' + text + '"';
    else
      line += text;
  }
  return line;
}

std::string FileVersionInfo::ProgramPath(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    // The text starts at index 1, so its length is end - 1: for "ab c" -x the closing quote is at
    // 5 and the 4 characters ab c come back. Without a closing quote the rest of the line is
    // taken.
    std::string::size_type end = commandLine.find('"', 1);
    return commandLine.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}
