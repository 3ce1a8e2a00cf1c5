/*
 * Turns a list of items measured in dialog units into Qt child widgets and picks a pixel scale at
 * which their texts show whole. Build creates the controls through AddControl, which records them
 * in made; FitToContents then computes the scale from that record and places them again. Recessed
 * panels and embedded windows both begin as a placeholder control that MeasurePlaceholder measures
 * and hides: panels are kept as pixel rectangles and painted, windows as fractions of the dialog's
 * size and moved on resize. Later lookups go through the object name derived from the id, and
 * event handlers run inside Guarded.
 */
#include "Tarquil/framework/KarvinDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>
#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/DialogUnits.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Help.h"
#include "Tarquil/framework/Messages.h"
#include "platform/ui/WindowTitle.h"

// This record stands for QDialog in the class tree, between VObject and KarvinDialog, so that
// isKindOf(VDialogCls) holds for a KarvinDialog.
VClassRecord* VDialogCls = nullptr;
static VClassRecord VDialogClsRecord(&VDialogCls, "VDialog", nullptr, sizeof(QDialog), &VObjectCls);

VCLASS_DEFINE(KarvinDialog, VDialog)

namespace {

// One hook for the whole process. As a function-local static it is made on first use, so the order
// in which other statics are set up does not matter.
KarvinDialog::RunHook& CurrentRunHook() {
  static KarvinDialog::RunHook hook;
  return hook;
}

QIcon& DialogIcon() {
  static QIcon icon;
  return icon;
}

}  // namespace

KarvinDialog::KarvinDialog() : QDialog(nullptr) {
  if (!DialogIcon().isNull()) setWindowIcon(DialogIcon());
}

KarvinDialog::KarvinDialog(const char* resourceName, QWidget* parent) : QDialog(parent) {
  // A null name takes the same path as a name that is not registered: both end in the exception
  // below.
  const DialogTemplate* found = resourceName ? FindDialogTemplate(resourceName) : nullptr;
  if (!found) throw std::bad_alloc();
  Build(*found);
}

KarvinDialog::KarvinDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent) {
  Build(dialogTemplate);
}

KarvinDialog::KarvinDialog(int x, int y, int width, int height, QWidget* parent,
                           Qt::WindowFlags style)
    : QDialog(parent, style) {
  if (!DialogIcon().isNull()) setWindowIcon(DialogIcon());
  // No scale has been fitted here, so the units are those of the font. templateWidth stays 0,
  // which also makes a later FitToContents do nothing on such a dialog.
  setGeometry(UnitsX(x), UnitsY(y), UnitsX(width), UnitsY(height));
}

KarvinDialog::~KarvinDialog() = default;

// The template size must be stored before FitToContents, which returns at once while the width is
// 0. AddControl places the controls at the font's units first; the fit then places them again at
// the final scale.
void KarvinDialog::Build(const DialogTemplate& dialogTemplate) {
  if (!DialogIcon().isNull()) setWindowIcon(DialogIcon());
  setObjectName(QString::fromStdString(dialogTemplate.name));
  setWindowTitle(QString::fromStdString(dialogTemplate.caption));
  templateWidth = dialogTemplate.width;
  templateHeight = dialogTemplate.height;
  for (const DialogItem& item : dialogTemplate.items) AddControl(item);
  FitToContents();
}

// May be called again whenever contents change. FitUnits starts afresh from the font each time, so
// the scale can shrink as well as grow.
void KarvinDialog::FitToContents() {
  if (templateWidth <= 0) return;
  FitUnits();
  // made holds guarded pointers: a control deleted since it was added reads as null and is passed
  // over.
  for (const auto& [item, control] : made)
    if (control) Place(item, control);
  // The placeholders are hidden but were moved with the other controls just now, so their new
  // geometry is the right source for the panels. This has to follow the Place loop.
  for (int i = 0; i < panelCount; ++i) {
    QWidget* placeholder = Item(firstPanel + i);
    if (placeholder && pShade[i]) *pShade[i] = QRect(placeholder->pos(), placeholder->size());
  }
  setFixedSize(UnitsX(templateWidth), UnitsY(templateHeight));
  update();
}

namespace {

// The fitted units are kept in eighths of a pixel.
constexpr int kEighths = 8;

// Eighths of a pixel per 'per' dialog units that make 'units' hold 'pixels'.
int UnitFor(int pixels, int units, int per) {
  // Rounds up, so that converting back never falls short. For 51 pixels in 40 units per 4: (51*4*8
  // + 39) / 40 = 41, and UnitsX(40) = 40*41/32 = 51; rounding down would give 40 and only 50
  // pixels. A need of 0 pixels yields 0 and so has no influence on the maximum.
  return units > 0 ? (pixels * per * kEighths + units - 1) / units : 0;
}

}  // namespace

int KarvinDialog::UnitsX(int units) const {
  // unitX is per 4 units and in eighths, hence the division by 32. With unitX 50, 80 units give
  // 80*50/32 = 125 pixels. The product comes first, so the fraction is lost only once.
  return unitX > 0 ? units * unitX / (4 * kEighths) : DialogUnits(font()).X(units);
}
int KarvinDialog::UnitsY(int units) const {
  return unitY > 0 ? units * unitY / (8 * kEighths) : DialogUnits(font()).Y(units);
}

namespace {

// Width a push button needs to show its text whole (the style's own floor aside).
int ButtonTextWidth(const QPushButton* button) {
  const QStyle* style = button->style();
  return button->fontMetrics().horizontalAdvance(button->text()) +
         style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

}  // namespace

// The template's units are those of the font, made larger where a control would not
// show whole at them: one-line controls need their natural height, and texts of
// buttons and one-line labels their width. The whole dialog grows alike, so the
// template's proportions (and its free space between controls) stay. The caption
// needs its width too.
void KarvinDialog::FitUnits() {
  const DialogUnits fromFont(font());
  // The font's own scale is the lower bound. If 4 units are 6 pixels wide in this font, x starts
  // at 48 eighths.
  int x = fromFont.X(4) * kEighths, y = fromFont.Y(8) * kEighths;
  for (const auto& [entry, control] : made) {
    if (!control) continue;
    const DialogItem* item = &entry;
    const QSize hint = control->sizeHint();
    int width = 0, height = 0;
    // The order of these tests matters, since a push button is also a QAbstractButton and must be
    // caught before that branch. A width or height left at 0 makes no demand; an empty combo box
    // therefore has no say in the scale.
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // Its template height is the list's; its width must hold its longest entry.
      if (combo->count() > 0) width = combo->minimumSizeHint().width();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      width = ButtonTextWidth(button);
      height = hint.height();
    } else if (qobject_cast<QAbstractButton*>(control)) {
      // Check boxes and radio buttons: the hint includes the indicator beside the text.
      width = hint.width();
      height = hint.height();
    } else if (qobject_cast<QLineEdit*>(control)) {
      // Only the height counts for an edit, because it can scroll text longer than its width.
      height = hint.height();
    } else if (auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty()) {
      const QFontMetrics metrics = label->fontMetrics();
      height = metrics.height();
      // Its longest word; a label with room for one line only, its whole text.
      width = label->minimumSizeHint().width();
      // Judged at the font's units, not the grown ones. A label 10 units high, at 16 pixels per 8
      // units, is 20 pixels; with a line spacing of 16 that is under 32, so the text cannot wrap
      // and needs its full width.
      if (fromFont.Y(item->height) < 2 * metrics.lineSpacing())
        width = std::max(width, metrics.horizontalAdvance(label->text()) + 2 * label->margin() +
                                    2 * label->frameWidth());
    }
    // The neediest control decides for all: one scale per direction is shared by the whole dialog.
    x = std::max(x, UnitFor(width, item->width, 4));
    y = std::max(y, UnitFor(height, item->height, 8));
  }
  // The window manager shows the caption whole.
  x = std::max(x, UnitFor(WidthForTitle(windowTitle()), templateWidth, 4));
  unitX = x;
  unitY = y;
}

void KarvinDialog::Place(const DialogItem& item, QWidget* control) {
  int height = UnitsY(item.height);
  // A drop-down list's template height is that of the list it drops down; the box
  // itself is one line high.
  if (qobject_cast<QComboBox*>(control)) height = std::min(height, control->sizeHint().height());
  control->setGeometry(UnitsX(item.x), UnitsY(item.y), UnitsX(item.width), height);
}

QString KarvinDialog::IdName(int id) { return QStringLiteral("id%1").arg(id); }

// The search includes nested children, so a control that was given a parent inside the dialog is
// still found. Ids should be unique, as only one match is returned.
QWidget* KarvinDialog::Item(int id) const {
  return findChild<QWidget*>(IdName(id));
}

// The dialog owns the new control as its Qt parent. Items must come in template order, because
// radio buttons join the group opened by an earlier item. A control added after the fit is placed
// at the current scale, without changing it.
QWidget* KarvinDialog::AddControl(const DialogItem& item) {
  using Kind = DialogItem::Kind;
  QString text = QString::fromStdString(item.text);
  QWidget* control = nullptr;
  switch (item.kind) {
    case Kind::pushButton:
    case Kind::defaultPushButton: {
      auto* button = new QPushButton(text, this);
      // Inside a QDialog, push buttons are auto-default unless told otherwise, and the focused one
      // would then take over the Enter key from the template's default button.
      button->setAutoDefault(false);
      if (item.kind == Kind::defaultPushButton) button->setDefault(true);
      control = button;
      break;
    }
    case Kind::checkBox:
      control = new QCheckBox(text, this);
      break;
    case Kind::radioButton: {
      auto* radio = new QRadioButton(text, this);
      // All radio buttons are children of the dialog, so Qt's exclusion among siblings cannot tell
      // the template's groups apart; the button group does it instead.
      radio->setAutoExclusive(false);
      // The first radio button opens a group even without the flag. Controls of other kinds in
      // between do not end the group; only the next flagged radio button does.
      if (!radioGroup || (item.flags & DialogItem::kNewGroup)) {
        radioGroup = new QButtonGroup(this);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(radio, item.id);
      control = radio;
      break;
    }
    case Kind::edit: {
      auto* edit = new QLineEdit(text, this);
      if (item.flags & DialogItem::kRight) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      edit->setReadOnly(item.flags & DialogItem::kReadOnly);
      control = edit;
      break;
    }
    case Kind::multiLineEdit: {
      auto* edit = new QPlainTextEdit(text, this);
      edit->setReadOnly(item.flags & DialogItem::kReadOnly);
      control = edit;
      break;
    }
    case Kind::comboBox:
    case Kind::editableComboBox: {
      auto* combo = new QComboBox(this);
      combo->setEditable(item.kind == Kind::editableComboBox);
      control = combo;
      break;
    }
    case Kind::listBox:
      control = new QListWidget(this);
      break;
    case Kind::staticText: {
      auto* label = new QLabel(text, this);
      Qt::Alignment align = Qt::AlignLeft;
      if (item.flags & DialogItem::kCentre) align = Qt::AlignHCenter;
      // Right alignment wins when both flags are set.
      if (item.flags & DialogItem::kRight) align = Qt::AlignRight;
      label->setAlignment(align | Qt::AlignTop);
      // With wrapping on, the label's minimum width is that of its longest word, which FitUnits
      // relies on.
      label->setWordWrap(true);
      control = label;
      break;
    }
    case Kind::groupBox:
      control = new QGroupBox(text, this);
      break;
    case Kind::blackFrame: {
      auto* frame = new QFrame(this);
      frame->setFrameShape(QFrame::Box);
      frame->setFrameShadow(QFrame::Plain);
      control = frame;
      break;
    }
    case Kind::horizontalScrollBar:
      control = new QScrollBar(Qt::Horizontal, this);
      break;
    case Kind::verticalScrollBar:
      control = new QScrollBar(Qt::Vertical, this);
      break;
    case Kind::picture: {
      auto* label = new QLabel(this);
      // For a picture the item's text is the pixmap's path. The label's own text stays empty, so
      // FitUnits ignores it, and the picture is stretched to the item's rectangle.
      label->setPixmap(QPixmap(text));
      label->setScaledContents(true);
      control = label;
      break;
    }
  }
  // Item finds controls by this name alone, so without it neither Control nor the placeholder
  // functions would see the new widget.
  control->setObjectName(IdName(item.id));
  Place(item, control);
  // A copy of the item is kept because every later fit needs its original units.
  made.emplace_back(item, control);
  if (item.flags & DialogItem::kDisabled) control->setEnabled(false);
  return control;
}

// Keeps these exceptions from travelling through Qt's event code, which the handlers are called
// from. Exceptions of other types still pass through.
int KarvinDialog::Guarded(const std::function<int()>& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  return 0;
}

// An id that is missing or does not belong to a button is ignored without notice. Each call adds a
// connection, so a second handler for the same id runs as well as the first.
void KarvinDialog::OnClicked(int id, std::function<int()> handler) {
  auto* button = Control<QAbstractButton>(id);
  if (!button) return;
  // The handler is copied into the connection, and its return value is dropped. With this as
  // context, the connection ends when the dialog is destroyed.
  connect(button, &QAbstractButton::clicked, this, [handler] { Guarded(handler); });
}

void KarvinDialog::OnChanged(int id, std::function<int()> handler) {
  QWidget* control = Item(id);
  auto run = [handler] { Guarded(handler); };
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    connect(edit, &QLineEdit::textChanged, this, run);
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
    connect(text, &QPlainTextEdit::textChanged, this, run);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    connect(combo, &QComboBox::currentIndexChanged, this, run);
    // Typing changes the text without changing the index, so both signals are needed. Picking
    // another entry can raise both, and the handler may then run twice.
    if (combo->isEditable()) connect(combo, &QComboBox::editTextChanged, this, run);
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    connect(list, &QListWidget::itemSelectionChanged, this, run);
  } else if (auto* bar = qobject_cast<QScrollBar*>(control)) {
    connect(bar, &QScrollBar::valueChanged, this, run);
  }
}

KarvinDialog::RunHook KarvinDialog::SetRunHook(RunHook hook) {
  RunHook previous = std::move(CurrentRunHook());
  CurrentRunHook() = std::move(hook);
  return previous;
}

int KarvinDialog::Run() {
  if (CurrentRunHook()) {
    // The copy keeps the function alive while it runs, even if the hook itself calls SetRunHook.
    RunHook hook = CurrentRunHook();
    return hook(*this);
  }
  return exec();
}

// done() hides the dialog, stores the value and ends a running exec(). It needs no loop, so a run
// hook can read the value through Result afterwards.
void KarvinDialog::EndDialog(int value) {
  setResult(value);
  done(value);
}

void KarvinDialog::MakePanels(int firstId, int count) {
  // Checked before anything is stored, since pShade has just kNumShades places. Lowering the count
  // later leaves old rectangles in the array, but Panel and DrawPanels stop at panelCount.
  CALIB3_ASSERT_TEXT(count <= kNumShades, "num <= kNumShades");
  panelCount = count;
  firstPanel = firstId;
  for (int i = 0; i < count; ++i) {
    int x, y, width, height;
    MeasurePlaceholder(firstId + i, x, y, width, height);
    pShade[i] = std::make_unique<QRect>(x, y, width, height);
  }
  update();
}

std::optional<QRect> KarvinDialog::Panel(int i) const {
  if (i < 0 || i >= panelCount || !pShade[i]) return std::nullopt;
  return *pShade[i];
}

void KarvinDialog::MeasurePlaceholder(int id, int& x, int& y, int& width, int& height) {
  QWidget* pDummy = Item(id);
  CALIB3_ASSERT_TEXT(pDummy, "pDummy");
  // pos() is relative to the direct parent, so a control nested deeper has to be mapped to the
  // dialog's coordinates.
  QPoint topLeft = pDummy->parentWidget() == this ? pDummy->pos()
                                                  : pDummy->mapTo(this, QPoint(0, 0));
  x = topLeft.x();
  y = topLeft.y();
  width = pDummy->width();
  height = pDummy->height();
  // A visible child would cover what the dialog paints beneath it. Hiding leaves the geometry
  // alone, so the same placeholder can be measured again.
  pDummy->hide();
}

void KarvinDialog::DrawPanels(QPainter& painter) const {
  const QColor shadow(128, 128, 128);
  const QColor highlight(255, 255, 255);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < panelCount; ++i) {
    if (!pShade[i]) continue;
    const QRect& r = *pShade[i];
    if (r.width() <= 0 || r.height() <= 0) continue;
    painter.fillRect(r, LightGrey());
    // For a panel at (10,20) of 40 by 20, right is 49 and bottom 39. The light edges start one
    // pixel in, at x 11 and y 21, so the corners (49,20) and (10,39) stay dark while (49,39) is
    // light.
    int left = r.left(), top = r.top(), right = r.left() + r.width() - 1,
        bottom = r.top() + r.height() - 1;
    painter.fillRect(QRect(left, top, r.width(), 1), shadow);
    painter.fillRect(QRect(left, top, 1, r.height()), shadow);
    painter.fillRect(QRect(left + 1, bottom, r.width() - 1, 1), highlight);
    painter.fillRect(QRect(right, top + 1, 1, r.height() - 1), highlight);
  }
  painter.restore();
}

void KarvinDialog::paintEvent(QPaintEvent*) {
  QPainter port(this);
  CALIB3_ASSERT_TEXT(port.isActive(), "port.open()");
  // The background has to go first, or it would wipe out the panels.
  if (background) port.fillRect(rect(), *background);
  DrawPanels(port);
}

void KarvinDialog::ApplyBackground() {
  // The brush must exist before the loop, because ApplyBackgroundTo does nothing without it.
  // Controls added after this call are not coloured.
  if (!background) background = std::make_unique<QBrush>(LightGrey());
  update();
  QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (controls.isEmpty()) throw std::bad_alloc();
  for (QWidget* control : controls) ApplyBackgroundTo(control);
}

void KarvinDialog::ApplyBackgroundTo(QWidget* control) {
  if (!control || !background) return;
  if (qobject_cast<QLineEdit*>(control) || qobject_cast<QTextEdit*>(control) ||
      qobject_cast<QPlainTextEdit*>(control))
    return;
  auto* group = qobject_cast<QGroupBox*>(control);
  // Combo boxes, lists, scroll bars and bare frames are none of these and keep their own palette.
  bool plain = group || qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control);
  if (!plain) return;
  if (group) {
    // Controls from a template are children of the dialog itself; this reaches those that were
    // created inside a group box.
    for (QWidget* inner : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      ApplyBackgroundTo(inner);
  }
  QPalette palette = control->palette();
  palette.setBrush(QPalette::Window, *background);
  palette.setBrush(QPalette::Button, *background);
  control->setPalette(palette);
  // A child widget does not fill its own background by default, so the Window brush would
  // otherwise go unused.
  control->setAutoFillBackground(true);
}

void KarvinDialog::placeInPlaceholder(int id, QWidget* window) {
  int x, y, width, height;
  MeasurePlaceholder(id, x, y, width, height);
  // The placeholder is already hidden at this point, even when there is no window to put there.
  if (!window) return;
  double w = std::max(1, this->width()), h = std::max(1, this->height());
  // Fractions refer to the dialog's size now, so the final fit has to be done before. A
  // placeholder at x 50 in a dialog 200 wide gives 0.25, and at 400 wide the window moves to 100.
  QRectF fractions(x / w, y / h, width / w, height / h);
  // The dialog becomes the owner. Changing the parent hides a widget, hence the show() below.
  window->setParent(this);
  window->setGeometry(x, y, width, height);
  window->show();
  placed.emplace_back(window, fractions);
}

void KarvinDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  double w = width(), h = height();
  // Always computed from the stored fractions, never from the last geometry, so rounding does not
  // build up over many resizes. Windows deleted meanwhile are skipped.
  for (auto& [window, f] : placed) {
    if (!window) continue;
    window->setGeometry(int(f.x() * w), int(f.y() * h), int(f.width() * w), int(f.height() * h));
  }
}

void KarvinDialog::SetDialogIcon(const char* iconName) {
  QIcon icon(QStringLiteral(":/") + QString::fromUtf8(iconName));
  // An icon made from a path that does not load need not be null, so its list of sizes is checked
  // too.
  if (icon.isNull() || icon.availableSizes().isEmpty()) return;
  DialogIcon() = icon;
  setWindowIcon(icon);
}

QPoint KarvinDialog::CentredOnScreen(QSize screen, QSize dialog) {
  return QPoint(screen.width() / 2 - dialog.width() / 2, screen.height() / 2 - dialog.height() / 2);
}

QPoint KarvinDialog::CentredOnParent(QRect parentClient, QSize dialog) {
  int x = parentClient.left() + parentClient.width() / 2 - dialog.width() / 2;
  int y = parentClient.top() + parentClient.height() / 2 - dialog.height() / 2;
  // Keeps the top left corner from going negative when the dialog is larger than its parent;
  // CentredOnScreen has no such limit.
  return QPoint(std::max(0, x), std::max(0, y));
}

void KarvinDialog::centreOnScreen() {
  QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  move(CentredOnScreen(shown->geometry().size(), frameGeometry().size()));
}

void KarvinDialog::centreOnParent() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // move() takes screen coordinates for a top-level window, so the parent's origin is mapped to
  // them first.
  QRect client(parent->mapToGlobal(QPoint(0, 0)), parent->size());
  move(CentredOnParent(client, frameGeometry().size()));
}

void KarvinDialog::ShowHelpKeyword(int stringId) {
  try {
    Help(this, 0).ShowKeyword(stringId);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}
