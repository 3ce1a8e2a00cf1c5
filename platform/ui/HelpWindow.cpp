/*
 * Shows a help document in one shared window and searches it. ShowTopic and ShowSearch both go
 * through Load, which sets the browser's source only when the document changes, then place the
 * view and end in Raise. The search state is the browser's text cursor: FindNext continues from
 * it, or first moves it to the start.
 */
#include "platform/ui/HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Turns null when the window is destroyed, for instance with its parent, so Instance then makes a
// new one.
QPointer<HelpWindow> theWindow;

// Climbs past dialogs to the outermost window, so that the help window is not destroyed with the
// dialog that asked for it.
QWidget* TopWindow(QWidget* widget) {
  QWidget* top = widget ? widget->window() : nullptr;
  while (top && top->parentWidget()) top = top->parentWidget()->window();
  return top;
}

}  // namespace

HelpWindow* HelpWindow::Instance(QWidget* owner) {
  if (!theWindow) theWindow = new HelpWindow(TopWindow(owner));
  return theWindow;
}

HelpWindow* HelpWindow::Existing() { return theWindow; }

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(tr("Help"));
  browser = new QTextBrowser(this);
  browser->setObjectName(QStringLiteral("helpBrowser"));
  browser->setOpenExternalLinks(true);
  search = new QLineEdit(this);
  search->setObjectName(QStringLiteral("helpSearch"));
  search->setClearButtonEnabled(true);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(tr("Search:"), this));
  line->addWidget(search, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(line);
  layout->addWidget(browser, 1);
  // Each change searches again from the start; Return finds the next place.
  connect(search, &QLineEdit::textEdited, this, [this] { FindNext(true); });
  connect(search, &QLineEdit::returnPressed, this, [this] { FindNext(false); });
  resize(760, 640);
}

void HelpWindow::Load(const std::string& path) {
  const QUrl url = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath());
  // The fragment is ignored in the comparison, so moving within a document does not load it again.
  if (browser->source().adjusted(QUrl::RemoveFragment) != url) browser->setSource(url);
}

void HelpWindow::ShowTopic(const std::string& path, const std::string& anchor) {
  Load(path);
  browser->moveCursor(QTextCursor::Start);
  if (!anchor.empty()) browser->scrollToAnchor(QString::fromStdString(anchor));
  Raise();
}

void HelpWindow::ShowSearch(const std::string& path, const std::string& word) {
  Load(path);
  // setText does not emit textEdited, so the search has to be started by an explicit call below.
  search->setText(QString::fromStdString(word));
  browser->moveCursor(QTextCursor::Start);
  browser->scrollToAnchor(QStringLiteral("index"));
  if (!word.empty()) FindNext(true);
  Raise();
  search->setFocus();
}

void HelpWindow::FindNext(bool fromStart) {
  const QString word = search->text();
  // Moving before the empty check makes deleting the whole word return to the top.
  if (fromStart) browser->moveCursor(QTextCursor::Start);
  if (word.isEmpty()) return;
  if (!browser->find(word)) {
    // Past the last place: round again from the start.
    browser->moveCursor(QTextCursor::Start);
    browser->find(word);
  }
}

void HelpWindow::Raise() {
  // Above the modal dialog that asks, if any, not blocked by it: a window the modal one
  // owns takes input while the dialog runs. Otherwise the main window's.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = parentWidget() ? parentWidget()->window() : nullptr;
  // windowHandle() is null until the native window exists, and the transient parent is set on that
  // handle.
  if (!windowHandle()) create();
  if (QWindow* handle = windowHandle()) handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
  show();
  raise();
  activateWindow();
}
