/*
 * Finds a help file, turns a request into an address within it and shows the result in the shared
 * HelpWindow. ShowHelp runs Locate, then HelpUrl, and picks topic or search from the command and
 * the fragment that comes back. For a keyword, HelpUrl reads the document itself to see whether
 * the anchor exists, and falls back to a word search if not.
 */
#include "platform/ui/QtHelpService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cctype>

#include "platform/ui/HelpWindow.h"

namespace {

bool IsRegularFile(const QString& path) {
  QFileInfo info(path);
  return info.exists() && info.isFile();
}

// True when the document has an element with this id.
bool HasAnchor(const std::string& path, const std::string& anchor) {
  QFile file(QString::fromStdString(path));
  if (anchor.empty() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = file.readAll();
  // Compares raw bytes rather than parsing HTML, so only ids written with double quotes and no
  // spaces match, case included.
  return text.contains(QByteArray("id=\"") + QByteArray::fromStdString(anchor) + "\"");
}

QString SearchFragment(const std::string& word) {
  if (word.empty()) return QStringLiteral("index");
  return QStringLiteral("search=") + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(word)));
}

}  // namespace

std::string QtHelpService::Locate(const std::string& file, const std::string& programDir) {
  if (file.empty()) return {};
  const QString name = QString::fromStdString(file);
  // A name with a folder is tried only as given; the folders below are not searched for it.
  if (name.contains(QLatin1Char('/'))) {
    return IsRegularFile(name) ? QFileInfo(name).absoluteFilePath().toStdString() : std::string();
  }
  QStringList dirs = {QDir::currentPath()};
  if (!programDir.empty()) {
    const QString program = QString::fromStdString(programDir);
    dirs << program << QDir(program).filePath(QStringLiteral("../share/calib3/help"));
  }
#ifdef CALIB3_HELP_SOURCE_DIR
  dirs << QStringLiteral(CALIB3_HELP_SOURCE_DIR);
#endif
  for (const QString& dir : dirs) {
    QString path = QDir(dir).filePath(name);
    if (IsRegularFile(path)) return QFileInfo(path).absoluteFilePath().toStdString();
  }
  return {};
}

std::string QtHelpService::TopicAnchor(const std::string& keyword) {
  std::string anchor;
  bool gap = false;
  // unsigned char keeps bytes above 127 from reaching isalnum as negative values, which is
  // undefined.
  for (unsigned char c : keyword) {
    if (std::isalnum(c)) {
      // A gap is written only before a further letter or digit, so separators at either end
      // vanish: "(Scale) Dialog!" gives "scale-dialog".
      if (gap && !anchor.empty()) anchor += '-';
      anchor += static_cast<char>(std::tolower(c));
      gap = false;
    } else {
      gap = true;
    }
  }
  return anchor;
}

QUrl QtHelpService::HelpUrl(const std::string& path, HelpCommand command, const std::string& keyword) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
  switch (command) {
    case HelpCommand::contents:
      url.setFragment(QStringLiteral("contents"));
      break;
    case HelpCommand::keyword: {
      const std::string anchor = TopicAnchor(keyword);
      if (HasAnchor(path, anchor)) {
        url.setFragment(QString::fromStdString(anchor));
      } else {
        // The word is percent-encoded already, and StrictMode takes it in that form.
        url.setFragment(SearchFragment(keyword), QUrl::StrictMode);
      }
      break;
    }
    case HelpCommand::partialKeyword:
      url.setFragment(SearchFragment(keyword), QUrl::StrictMode);
      break;
  }
  return url;
}

bool QtHelpService::ShowHelp(const std::string& file, HelpCommand command, const std::string& keyword,
                             QWidget* owner) {
  // A widget needs a QApplication; with a plain QCoreApplication, or none, the request fails here.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  std::string path = Locate(file, QCoreApplication::applicationDirPath().toStdString());
  if (path.empty()) return false;
  // In a window of our own: help needs no web browser on the desktop.
  HelpWindow* window = HelpWindow::Instance(owner);
  const QString fragment = HelpUrl(path, command, keyword).fragment();
  // An empty partial keyword gives the fragment "index", without "search=", so the command is
  // tested too.
  if (command == HelpCommand::partialKeyword || fragment.startsWith(QStringLiteral("search="))) {
    window->ShowSearch(path, keyword);
  } else {
    window->ShowTopic(path, fragment.toStdString());
  }
  return true;
}
