#include "platform/ui/QtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <QTimer>
#include <QTreeView>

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

// Qt's own dialog starts its detail columns at fixed widths (or those it kept from the
// last run), too narrow for "594 bytes" or a date: the size, type and date columns take
// their cells' width, the name the rest, and the dialog widens until the name fits too.
class DetailColumns {
 public:
  explicit DetailColumns(QFileDialog& dialog) : dialog(dialog) {
    // The detail view: the tree over the dialog's file system model.
    auto* model = dialog.findChild<QFileSystemModel*>();
    for (QTreeView* view : dialog.findChildren<QTreeView*>())
      if (model && view->model() == model) tree = view;
    if (!tree || !model) return;
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    for (int section = 1; section < header->count(); ++section)
      header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // After the model has filled the rows of a folder and the view has laid them out.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &context,
                     [this] { QTimer::singleShot(0, &context, [this] { Widen(); }); });
    QTimer::singleShot(0, &context, [this] { Widen(); });
  }
  // The columns as the user left them, without the modes: Qt keeps the header's state
  // for every program's dialogs.
  ~DetailColumns() {
    if (!tree) return;
    QHeaderView* header = tree->header();
    for (int section = 0; section < header->count(); ++section)
      header->setSectionResizeMode(section, QHeaderView::Interactive);
  }
  DetailColumns(const DetailColumns&) = delete;
  DetailColumns& operator=(const DetailColumns&) = delete;

 private:
  void Widen() {
    if (!tree || !tree->isVisible()) return;
    QHeaderView* header = tree->header();
    header->resizeSections(QHeaderView::ResizeToContents);
    const QAbstractItemView* view = tree;
    // A name is given up to 48 average characters; a longer one is cut.
    const int nameLimit = 48 * tree->fontMetrics().averageCharWidth();
    int needed = std::min(view->sizeHintForColumn(0), nameLimit);
    for (int section = 1; section < header->count(); ++section)
      if (!header->isSectionHidden(section)) needed += header->sectionSize(section);
    const int missing = needed - tree->viewport()->width();
    if (missing <= 0) return;
    int width = dialog.width() + missing;
    if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width());
    if (width > dialog.width()) dialog.resize(width, dialog.height());
  }

  QFileDialog& dialog;
  QTreeView* tree = nullptr;
  QObject context;  // ends the connection and the timers with this object
};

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
  DetailColumns columns(dialog);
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
