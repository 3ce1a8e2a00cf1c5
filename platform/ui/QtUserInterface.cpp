#include "platform/ui/QtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

#include <algorithm>
#include <cstdio>

#include "platform/ui/WindowTitle.h"

namespace {

bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QMessageBox::Icon ToQt(UiIcon icon) {
  switch (icon) {
    case UiIcon::information:
      return QMessageBox::Information;
    case UiIcon::warning:
      return QMessageBox::Warning;
    case UiIcon::error:
      return QMessageBox::Critical;
    case UiIcon::question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// A message box sizes itself to its text; a strut across its grid makes it as wide as
// its title needs too.
void FitTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const QMargins margins = grid->contentsMargins();
  const int width = WidthForTitle(box.windowTitle()) - margins.left() - margins.right();
  if (width <= 0) return;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

int RunBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape,
           QWidget* owner) {
  QMessageBox box(icon, Q(caption), Q(text), buttons, owner);
  FitTitle(box);
  box.setWindowModality(Qt::ApplicationModal);
  box.setEscapeButton(escape);
  return box.exec();
}

UiAnswer Answer(int button) {
  switch (button) {
    case QMessageBox::Yes:
      return UiAnswer::yes;
    case QMessageBox::No:
      return UiAnswer::no;
    case QMessageBox::Ok:
      return UiAnswer::ok;
    default:
      return UiAnswer::cancel;
  }
}

}  // namespace

bool QtUserInterface::ShowMessage(UiIcon icon, const std::string& caption, const std::string& text,
                                  QWidget* owner) {
  if (!HaveGui()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return true;
  }
  RunBox(ToQt(icon), caption, text, QMessageBox::Ok, QMessageBox::Ok, owner);
  return true;
}

UiAnswer QtUserInterface::AskYesNo(const std::string& caption, const std::string& text,
                                   QWidget* owner) {
  if (!HaveGui()) return UiAnswer::no;
  return Answer(RunBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No, owner)) == UiAnswer::yes
             ? UiAnswer::yes
             : UiAnswer::no;
}

UiAnswer QtUserInterface::AskYesNoWarning(const std::string& caption, const std::string& text,
                                          QWidget* owner) {
  if (!HaveGui()) return UiAnswer::no;
  QMessageBox box(QMessageBox::Warning, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                  owner);
  FitTitle(box);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? UiAnswer::yes : UiAnswer::no;
}

UiAnswer QtUserInterface::AskYesNoCancel(const std::string& caption, const std::string& text,
                                         QWidget* owner) {
  if (!HaveGui()) return UiAnswer::cancel;
  return Answer(RunBox(QMessageBox::Question, caption, text,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                       QMessageBox::Cancel, owner));
}

void QtUserInterface::BeginWaitCursor() {
  if (HaveGui()) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUserInterface::EndWaitCursor() {
  if (HaveGui() && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

std::string QtUserInterface::FilterString(const std::vector<UiFileFilter>& filters) {
  std::string out;
  for (const UiFileFilter& f : filters) {
    if (!out.empty()) out += ";;";
    out += f.description + " (" + f.patterns + ")";
  }
  return out;
}

namespace {

// A read-only "Description:" line under the file list, filled by the client for the
// file under selection. Needs Qt's own dialog: a native one takes no extra controls.
void AddDescriptionField(QFileDialog& dialog,
                         const std::function<void(const std::string&, QWidget*)>& describe) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* field = new QLineEdit(&dialog);
  field->setObjectName(QStringLiteral("id1154"));
  field->setReadOnly(true);
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(QObject::tr("Description:"), &dialog), row, 0);
  grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog, field, describe](const QString& path) {
    field->clear();
    if (!QFileInfo(path).isFile()) return;
    try {
      describe(path.toStdString(), &dialog);
    } catch (...) {
      // A description is only a preview: an unreadable file leaves it empty.
    }
  });
}

std::optional<std::string> RunFileDialog(const UiFileRequest& request, QWidget* owner, bool save) {
  if (!HaveGui()) return std::nullopt;
  // Named always: with none, Qt's dialog starts where the last one of this run ended.
  const QString directory = request.directory.empty() ? QDir::currentPath() : Q(request.directory);
  QFileDialog dialog(owner, Q(request.caption), directory);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.filters.empty()) {
    QStringList names;
    for (const UiFileFilter& f : request.filters) {
      names << Q(f.description + " (" + f.patterns + ")");
    }
    dialog.setNameFilters(names);
    int index = request.filterIndex;
    if (index < 0 || index >= names.size()) index = 0;
    dialog.selectNameFilter(names[index]);
  }
  if (!request.initialName.empty()) dialog.selectFile(Q(request.initialName));
  if (save && !request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!save && request.describe) AddDescriptionField(dialog, request.describe);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (request.chosenFilter) {
    int chosen = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    *request.chosenFilter = std::max(0, chosen);
  }
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front().toStdString();
}

}  // namespace

std::optional<std::string> QtUserInterface::ChooseOpenFile(const UiFileRequest& request,
                                                           QWidget* owner) {
  return RunFileDialog(request, owner, false);
}

std::optional<std::string> QtUserInterface::ChooseSaveFile(const UiFileRequest& request,
                                                           QWidget* owner) {
  return RunFileDialog(request, owner, true);
}
