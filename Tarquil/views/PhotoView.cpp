/*
 * Shows one photograph in a widget with its own scroll bars, and handles zooming, panning, tool
 * cursors and the window title. The image is drawn by a child ImageView, which may first show a
 * smaller substitute image until SwapToFullResolution replaces it. Mouse events go through
 * MouseButton and MouseDrag to the current tool mode, and from there to the zoom and pan methods.
 * A zoom change is followed by Layout, which fits the image view to the client area and sets the
 * bar ranges; those in turn can change the client area. Many methods return early while there is
 * no image view, so it must be null whenever it has been deleted.
 */
#include "Tarquil/views/PhotoView.h"

#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/views/BoxLasso.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/ScrollGeometry.h"
#include "Tarquil/views/ToolCursors.h"
#include "Tarquil/views/ZoomSteps.h"

VCLASS_DEFINE(PhotoView, VObject)

namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kHatchGrey(110, 110, 110);

// Both helpers ask Qt for the current input state, for use where no event is at hand.
bool ShiftDown() { return QApplication::keyboardModifiers() & Qt::ShiftModifier; }
bool LeftButtonDown() { return QApplication::mouseButtons() & Qt::LeftButton; }

}  // namespace

PhotoView::PhotoView() = default;

PhotoView::PhotoView(Photograph* photo, QWidget* parent, int style, int lowResFirst)
    : PhotoView(photo, parent ? QRect(QPoint(0, 0), parent->size()) : QRect(0, 0, 640, 480), parent, style,
                lowResFirst) {}

// The photograph is borrowed, and the destructor still uses it, so it must outlive the view.
// BuildImageView can return without an image view, for a null photograph or an image that is too
// large; the widget then stays disabled and not ready.
PhotoView::PhotoView(Photograph* photo, const QRect& frame, QWidget* parent, int style, int lowResFirst)
    : PhotoView(frame, parent, style) {
  photograph = photo;
  try {
    BuildImageView(lowResFirst);
    if (imageView) FinishBuilding();
  } catch (...) {
    // The delegated constructor has already finished, so an exception leaving this body also runs
    // the destructor.
    setEnabled(true);
    throw;
  }
}

PhotoView::PhotoView(QWidget* parent, int style)
    : PhotoView(parent ? QRect(QPoint(0, 0), parent->size()) : QRect(0, 0, 640, 480), parent, style) {}

PhotoView::PhotoView(const QRect& frame, QWidget* parent, int /*style*/) : QWidget(parent) {
  setGeometry(frame);
  Init();
}

// Wraps a bare image in a photograph owned by the view, so that the other methods can work through
// the photograph pointer as usual. The frame is four fifths of the parent's width, 800 for a
// parent 1000 wide, with height 0. No image view is built here.
PhotoView::PhotoView(Image* image, QWidget* parent, int style)
    : PhotoView(QRect(0, 0, parent ? parent->width() * 4 / 5 : 0, 0), parent, style) {
  ownPhotograph = std::make_unique<Photograph>();
  ownPhotograph->SetImage(image);
  photograph = ownPhotograph.get();
}

void PhotoView::Init() {
  setEnabled(false);  // while it is built
  // Without tracking, Qt sends moves only while a button is down, and mouseMoveEvent could not
  // switch the cursor at the edge of the image.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to cover everything outside the image
  // view.
  setAttribute(Qt::WA_OpaquePaintEvent);
  MakeScrollBars();
  toolMode = kModeNone;
  UpdateCursor();
}

// The order matters: the timer and the watcher go first so that neither calls into a
// half-destroyed view, and the image view goes before the images it draws from are unloaded or
// released.
PhotoView::~PhotoView() {
  if (panTimer) panTimer->stop();
  photographWatcher.reset();
  DeleteImageView();
  if (photograph && photograph->GetImage()) photograph->GetImage()->Unload();
  zoomLasso.reset();
  substituteImage.reset();
}

void PhotoView::DeleteImageView() {
  zoomLasso.reset();  // it draws into the image view
  delete imageView;
  imageView = nullptr;
}

void PhotoView::MakeScrollBars() {
  horizontalBar = new QScrollBar(Qt::Horizontal, this);
  verticalBar = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {horizontalBar, verticalBar}) {
    // Equal maximum and minimum mean there is nothing to scroll, so PlaceScrollBars hides both
    // bars at first.
    SetBarRange(bar, 0, 0, 1, 2);
    SetBarPosition(bar, 0);
  }
  connect(horizontalBar, &QScrollBar::valueChanged, this, [this](int value) {
    // Changes made by SetBarRange and SetBarPosition also emit valueChanged. The counter keeps
    // them from being taken for the user's scrolling and moving the image again.
    if (!settingBars) WithHandlers([&] { HorizontalScrolled(value); });
  });
  connect(verticalBar, &QScrollBar::valueChanged, this, [this](int value) {
    if (!settingBars) WithHandlers([&] { VerticalScrolled(value); });
  });
  PlaceScrollBars();
}

// Qt event handlers and slots must not let exceptions escape into the event loop, so their bodies
// run through here. Lack of memory is reported, an Exception ends the action silently, and other
// types pass through.
void PhotoView::WithHandlers(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
}

// isVisibleTo counts a bar that would appear once this widget is shown, so the result is already
// right while the view itself is still hidden.
int PhotoView::ClientWidth() const {
  return width() - (verticalBar && verticalBar->isVisibleTo(this) ? verticalBar->width() : 0);
}

int PhotoView::ClientHeight() const {
  return height() - (horizontalBar && horizontalBar->isVisibleTo(this) ? horizontalBar->height() : 0);
}

// Shows a bar exactly when its range is not empty and places it along the edge, leaving the corner
// free when both are shown. Returns true if the client size changed, which tells the caller to lay
// out again.
bool PhotoView::PlaceScrollBars() {
  int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  bool showH = horizontalBar->maximum() > horizontalBar->minimum();
  bool showV = verticalBar->maximum() > verticalBar->minimum();
  int oldWidth = ClientWidth(), oldHeight = ClientHeight();
  int w = width() - (showV ? extent : 0);
  int h = height() - (showH ? extent : 0);
  horizontalBar->setGeometry(0, h, w, extent);
  verticalBar->setGeometry(w, 0, extent, h);
  horizontalBar->setVisible(showH);
  verticalBar->setVisible(showV);
  return ClientWidth() != oldWidth || ClientHeight() != oldHeight;
}

// The maximum comes before the minimum here, the reverse of QScrollBar::setRange. Changing the
// range can move the value, hence the counter; being a count and not a flag, it also holds for
// nested calls.
void PhotoView::SetBarRange(QScrollBar* bar, int maximum, int minimum, int lineStep, int pageStep) {
  ++settingBars;
  bar->setRange(minimum, maximum);
  bar->setSingleStep(lineStep);
  bar->setPageStep(pageStep);
  --settingBars;
}

void PhotoView::SetBarPosition(QScrollBar* bar, int position) {
  ++settingBars;
  bar->setValue(position);
  --settingBars;
}

// --- building ---

ImageView* PhotoView::CreateImageView(const QRect& frame, Image* image) {
  return new ImageView(frame, this, 0, image);
}

// Requires that no image view exists, since the pointer is overwritten. An image without a size is
// reported and thrown as a FileException. At full resolution an image whose byte size cannot be
// had is reported and the method returns with imageView still null, so callers must check it.
void PhotoView::BuildImageView(int lowResFirst) {
  if (!photograph) return;
  Image* image = photograph->GetImage();
  int width = 0, height = 0;
  if (image) image->GetSize(width, height);
  if (width == 0 || height == 0) {
    std::string name = std::filesystem::path(photograph->GetFileName().str()).filename().string();
    WarnUser(404, name.c_str(), "image");
    throw FileException(FileException::invalidFile, photograph->GetFileName().str());
  }
  if (!lowResFirst) {
    std::int64_t bytes = 0;
    if (image->GetByteSize(bytes) != 0) {
      image->WarnTooLarge();
      return;
    }
  }
  QRect frame(0, 0, std::min(width, ClientWidth()), std::min(height, ClientHeight()));
  if (lowResFirst) ChooseSubstituteImage();
  Image* shown = lowResFirst && substituteImage ? substituteImage.get() : image;
  imageView = CreateImageView(frame, shown);
  imageView->show();
  // The size given is that of the full image even when the substitute is shown.
  imageView->SetLogicalSize(width, height);
  // No repaint is asked for, because both the constructor and SwapToFullResolution refresh
  // afterwards.
  ZoomToFit(0);
}

// Leaves the substitute empty unless the client is below two thirds of the image in both
// directions and there is more than one chip level.
void PhotoView::ChooseSubstituteImage() {
  substituteImage.reset();
  Image* image = photograph->GetImage();
  int width = 0, height = 0;
  image->GetSize(width, height);
  int cw = ClientWidth(), ch = ClientHeight();
  try {
    if (cw < 2 * width / 3 && ch < 2 * height / 3 && image->GetChipCount() > 1) {
      int chosen = 2;
      // Levels are tried from the highest number down to 2, and the first with two thirds of its
      // size below the client in both directions is taken. For a client of 900 by 600, a level of
      // 1200 by 800 passes, as 800 and 533 are smaller. If none passes, level 2 is used.
      for (int level = image->GetChipCount(); level >= 2; --level) {
        int lw = 0, lh = 0;
        image->GetChipSize(level, lw, lh);
        if (cw > 2 * lw / 3 && ch > 2 * lh / 3) {
          chosen = level;
          break;
        }
      }
      substituteImage.reset(image->GetChip(chosen));
    }
  } catch (...) {
    substituteImage.reset();
    throw;
  }
}

void PhotoView::FinishBuilding() {
  // The first paint with the image's palette.
  imageView->SetUsePalette(1);
  imageView->Refresh();
  imageView->SetDeferUpdates(0);
  imageView->SetUsePalette(0);
  if (photograph) {
    // The watcher is attached after the first paint, so PhotographChanged is not called during
    // building.
    photographWatcher = std::make_unique<RegisteredObject>(&PhotoView::PhotographChanged, this);
    photographWatcher->AttachTo(photograph->GetRegistration());
  }
  UpdateScrollRanges();
  setEnabled(true);
  // Set last, once the ranges are known and the widget accepts input.
  ready = 1;
}

void PhotoView::SwapToFullResolution() {
  if (!substituteImage) return;
  ready = 0;
  // The image view goes first because it may still be drawing from the substitute released on the
  // next line.
  DeleteImageView();
  substituteImage.reset();
  BuildImageView(0);
  // The full image may have been too large to show; ready then stays 0.
  if (!imageView) return;
  imageView->SetUsePalette(1);
  imageView->Refresh();
  imageView->SetDeferUpdates(0);
  imageView->SetUsePalette(0);
  UpdateScrollRanges();
  ready = 1;
}

// --- settings ---

void PhotoView::SetTitlePrefix(const char* prefix) {
  // Until a prefix has been given, UpdateTitle leaves the title alone.
  if (!titlePrefix) titlePrefix = std::make_unique<VString>();
  *titlePrefix = prefix;
}

// An entry here takes precedence over the built-in name in UpdateCursor. It takes effect the next
// time the cursor is updated, not at once.
void PhotoView::SetModeCursor(int mode, const char* name) { modeCursors[mode] = name ? name : ""; }

void PhotoView::SetSubstituteImage(Image* image) {
  // The view owns the substitute. Resetting a unique_ptr to the pointer it already holds would
  // delete the image and keep the dead pointer.
  if (image == substituteImage.get()) return;
  substituteImage.reset(image);
}

void PhotoView::SetDeferUpdates(int flag) {
  // The image view must already have been built when this is called.
  if (!imageView) ReportAssertion("imageView", "Photoviw", __LINE__);
  try {
    imageView->SetDeferUpdates(flag);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

// Turns the palette on just for the refresh and then restores the earlier setting, so an inactive
// view does not keep it.
void PhotoView::RefreshPaletteOnce() {
  if (!imageView) return;
  int previous = imageView->GetUsePalette();
  imageView->SetUsePalette(1);
  imageView->RefreshPalette();
  imageView->SetUsePalette(previous);
}

void PhotoView::NotifyViewChanged() {
  // The arguments are separate signals: 1, 0 is sent here and 0, 1 by DeleteSelection.
  if (changeCallback) changeCallback(1, 0);
}

// --- base behaviour of the overridable operations ---

void PhotoView::SetOption(int) {}

void PhotoView::ShowReferenceCursor() { SetCursorByName("UC_PointRef"); }

// Runs when no pan has scrolled the view for kPanSettleMs. It ends the deferral that PanBy began
// and redraws the image. The timer is stopped in case the call did not come from it.
void PhotoView::EndPan() {
  if (panTimer) panTimer->stop();
  if (!imageView) return;
  imageView->SetDeferUpdates(0);
  imageView->Refresh();
}

// In the three zoom modes the right button returns to the zoom that fits the whole image.
void PhotoView::RightButtonDown() {
  if (toolMode == kModeZoomIn || toolMode == kModeZoomOut || toolMode == kModeZoomArea) ZoomToFit(1);
}

void PhotoView::ShowModeCursor(int flag) {
  if (flag) UpdateCursor();
  else SetStandardCursor(0);
}

// The zoom modes act at once on the clicked image point. Pan and area zoom only capture the mouse
// here; their work is done in MouseDrag and when the button goes up.
void PhotoView::ToolClick(const Point2DDouble&, const Point2DDouble&, const Point2DDouble& imagePoint) {
  switch (toolMode) {
    case kModeZoomIn:
      ZoomIn(int(imagePoint.x()), int(imagePoint.y()));
      break;
    case kModeZoomOut:
      ZoomOut(int(imagePoint.x()), int(imagePoint.y()));
      break;
    case kModePan:
    case kModeZoomArea:
      if (!mouseCaptured) CaptureMouse();
      break;
    default:
      break;
  }
}

int PhotoView::SelectionState() { return 0; }

// Lets go of the mouse as well, so that a drag cut off by the switch does not keep the grab.
int PhotoView::Deactivated() {
  if (imageView) imageView->SetUsePalette(0);
  referenceChangedFlag = 0;
  ReleaseMouse();
  return 0;
}

void PhotoView::ClearSelection() {}

void PhotoView::SelectAll() {}

void PhotoView::DeleteSelection() {
  if (changeCallback) changeCallback(0, 1);
}

int PhotoView::Activated() {
  if (imageView) {
    imageView->SetUsePalette(1);
    imageView->RefreshPalette();
  }
  raise();
  // Until the first left click or scroll clears this flag, UpdateCursor shows the arrow for
  // certain modes.
  justActivated = 1;
  UpdateCursor();
  return 1;
}

int PhotoView::PhotographChanged(VObject*, RegisteredChange*) { return 0; }

void PhotoView::SetToolMode(int mode) {
  toolMode = mode;
  UpdateCursor();
}

// --- mouse ---

bool PhotoView::OverImage(const QPoint& point) const {
  return imageView && imageView->geometry().contains(point);
}

// Takes screen coordinates and answers with this view only over the image itself, not over the
// hatched border or the bars. If the application has no widget at the point, the position alone
// decides.
PhotoView* PhotoView::ViewAtPoint(int screenX, int screenY) {
  if (!isVisible()) return nullptr;
  // Not where another window covers this one.
  QWidget* under = QApplication::widgetAt(screenX, screenY);
  if (under && under != this && !isAncestorOf(under)) return nullptr;
  return OverImage(mapFromGlobal(QPoint(screenX, screenY))) ? this : nullptr;
}

void PhotoView::MouseButton(int x, int y, int down) {
  try {
    Point2DDouble windowPoint(x, y), logicalPoint, imagePoint;
    if (imageView) {
      imageView->WindowToLogical(windowPoint, logicalPoint);
      imageView->WindowToImage(windowPoint, imagePoint);
    }
    // This branch also runs for every plain move inside the image, not just for a release, so it
    // must do nothing when no drag is open. ReleaseMouse and EndZoomLasso both allow that.
    if (!down) {
      buttonDown = 0;
      if ((toolMode == kModePan || toolMode == 0 || toolMode == kModeZoomArea) && mouseCaptured) ReleaseMouse();
      EndZoomLasso(true);
      return;
    }
    buttonDown = 1;
    if (OverImage(QPoint(x, y))) {
      ToolClick(windowPoint, logicalPoint, imagePoint);
      // Recorded as the starting point of a drag: MouseDrag measures the first pan step from it
      // and anchors the lasso there.
      lastWindowPoint = windowPoint;
      lastLogicalPoint = logicalPoint;
    }
  } catch (const std::bad_alloc&) {
    ReleaseMouse();
    ReportLowMemory();
  }
}

void PhotoView::MouseDrag(int x, int y, int down) {
  if (!imageView) return;
  Point2DDouble windowPoint(x, y), logicalPoint;
  imageView->WindowToLogical(windowPoint, logicalPoint);
  if (!down) {
    buttonDown = 0;
    if ((toolMode == kModePan || toolMode == 0) && mouseCaptured) ReleaseMouse();
    EndZoomLasso(false);
    return;
  }
  // The last point is left as it was while the mouse is off the image, so a pan catches up the
  // whole distance when it returns.
  if (!OverImage(QPoint(x, y))) return;
  // buttonDown has to be tested because a move with only Shift held arrives here with down set to
  // 1. A maximum above 1 means that the bar has something to scroll.
  if (toolMode == kModePan && buttonDown &&
      (horizontalBar->maximum() > 1 || verticalBar->maximum() > 1)) {
    if (int(windowPoint.x()) != int(lastWindowPoint.x()) || int(windowPoint.y()) != int(lastWindowPoint.y()))
      PanBy(windowPoint.x() - lastWindowPoint.x(), windowPoint.y() - lastWindowPoint.y());
  } else if (toolMode == kModeZoomArea && buttonDown) {
    // Anchored at the press point; the free corner follows the mouse.
    if (!zoomLasso) zoomLasso = std::make_unique<BoxLasso>(imageView, lastWindowPoint, windowPoint);
    else zoomLasso->MoveCorner(windowPoint);
  }
  lastWindowPoint = windowPoint;
  lastLogicalPoint = logicalPoint;
}

void PhotoView::EndZoomLasso(bool /*erase*/) {
  // The outline disappears with the lasso: the next paint no longer draws it.
  if (!zoomLasso) return;
  // The rectangle is taken before the lasso is destroyed, and the lasso is gone before ZoomToArea
  // redraws.
  VRectangle area = zoomLasso->GetRect();
  zoomLasso.reset();
  ZoomToArea(area);
}

void PhotoView::mousePressEvent(QMouseEvent* event) {
  WithHandlers([&] {
    QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
      if (OverImage(p)) MouseButton(p.x(), p.y(), 1);
      // Cleared after the click has been handled, and also for a click beside the image, so the
      // tool's own cursor returns.
      SetJustActivated(0);
    } else if (event->button() == Qt::RightButton) {
      RightButtonDown();
    }
  });
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
  WithHandlers([&] {
    if (!imageView) return;
    QPoint p = event->position().toPoint();
    // With Shift held a move counts as a drag even without a button.
    if (event->buttons() != Qt::NoButton || (event->modifiers() & Qt::ShiftModifier)) {
      MouseDrag(p.x(), p.y(), 1);
    } else if (!OverImage(p)) {
      // pointerOutside makes the cursor change only when the pointer crosses the edge of the image
      // and not on each move.
      if (!pointerOutside) ShowModeCursor(0);
      pointerOutside = 1;
    } else if (pointerOutside) {
      ShowModeCursor(1);
      pointerOutside = 0;
    } else {
      // No button is down, so a drag whose release fell outside the image is finished here, at a
      // later move over it.
      MouseButton(p.x(), p.y(), 0);
    }
  });
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
  WithHandlers([&] {
    QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && OverImage(p)) MouseButton(p.x(), p.y(), 0);
  });
}

void PhotoView::enterEvent(QEnterEvent* event) {
  WithHandlers([&] {
    if (OverImage(event->position().toPoint())) ShowModeCursor(1);
  });
}

void PhotoView::leaveEvent(QEvent*) {
  WithHandlers([&] { ShowModeCursor(0); });
}

// --- cursor and capture ---

void PhotoView::UpdateCursor() {
  // Indexed by tool mode, so the order is fixed and the limit of 16 below must change with the
  // table. Modes 5 and 6 are empty because ShowReferenceCursor handles them.
  static const char* const kModeCursorNames[] = {
      nullptr,       "UC_Plus", "UC_Minus", "UC_Point",   "UC_Line",     nullptr,    nullptr,   "UC_CylRef",
      "UC_Pan",      "UC_None", "UC_Measure", "UC_Sel",   "UC_Fiducial", "UC_ZoomArea", "UC_Control",
      "UC_SURFDRAW", "UC_Cyl1",
  };
  int mode = toolMode;
  // Comes before the other choices, so even a cursor set by SetModeCursor waits. A freshly
  // activated view in mode 12 shows the arrow, and UC_Fiducial after the first click if no other
  // name was set.
  if (justActivated && (mode == 5 || mode == 6 || mode == 7 || mode == 12 || mode == 14)) {
    SetStandardCursor(0);
    return;
  }
  auto named = modeCursors.find(mode);
  if (named != modeCursors.end()) {
    SetCursorByName(named->second.c_str());
    return;
  }
  if (mode == 5 || mode == 6) {
    ShowReferenceCursor();
    return;
  }
  if (mode > 0 && mode <= 16 && kModeCursorNames[mode]) SetCursorByName(kModeCursorNames[mode]);
  else SetStandardCursor(0);
}

// If the name is not found, the shown cursor and cursorName both stay as they were.
void PhotoView::SetCursorByName(const char* name) {
  std::optional<QCursor> cursor = ToolCursors::Find(name ? name : "");
  if (!cursor) {
    ReportLowMemory();
    return;
  }
  setCursor(*cursor);
  cursorName = name;
}

void PhotoView::SetStandardCursor(int number) {
  setCursor(number == 0 ? Qt::ArrowCursor : Qt::CursorShape(number));
  cursorName.clear();
}

void PhotoView::CaptureMouse() {
  // Shift without the left button can start a drag-like move, but the mouse is not grabbed for it.
  if (ShiftDown() && !LeftButtonDown()) return;
  grabMouse();
  mouseCaptured = 1;
}

// May be called at any time: without a capture made by CaptureMouse it does nothing.
void PhotoView::ReleaseMouse() {
  if (mouseCaptured) releaseMouse();
  mouseCaptured = 0;
}

void PhotoView::SetJustActivated(int flag) {
  // Clicks and scrolls call this again and again, so the cursor is set only when the flag really
  // changes.
  if (justActivated == flag) return;
  justActivated = flag;
  UpdateCursor();
}

// --- title ---

void PhotoView::UpdateTitle() {
  // Nothing is written without an image view, since the zoom is read from it.
  if (!titleEnabled) return;
  if (!photograph) ReportAssertion("photograph", "Photoviw", __LINE__);
  if (!imageView || !titlePrefix) return;
  int num = 2, den = 2;
  imageView->GetZoom(num, den);
  // The number and, when it has one, the photograph's file name.
  std::string numbered = std::to_string(photograph->GetNumber());
  const std::string file = std::filesystem::path(photograph->GetFileName().str()).filename().string();
  if (!file.empty()) numbered += " " + file;
  const char* n = numbered.c_str();
  char text[1024];
  const char* prefix = titlePrefix->c_str();
  // The zoom is kept in halves, with den counting window pixels and num image pixels. 2 and 2 give
  // 1:1, den 4 with num 2 gives 2:1, and den 2 with num 3 gives 1:1.5. An odd value therefore
  // needs the decimal format. A longer text is cut to the buffer.
  if (den % 2) std::snprintf(text, sizeof text, "%s: %s (%.1f:%d)", prefix, n, den / 2.0, num / 2);
  else if (num % 2) std::snprintf(text, sizeof text, "%s: %s (%d:%.1f)", prefix, n, den / 2, num / 2.0);
  else std::snprintf(text, sizeof text, "%s: %s (%d:%d)", prefix, n, den / 2, num / 2);
  title = text;
  // The added text stays in the title only while a substitute is held.
  if (substituteImage) title += VString::fromId(964).str();
  // Inside a frame the caption belongs to the parent widget.
  QWidget* captioned = isWindow() || !parentWidget() ? this : parentWidget();
  captioned->setWindowTitle(QString::fromStdString(title));
}

// --- paint and resize ---

void PhotoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int cw = ClientWidth(), ch = ClientHeight();
  QBrush hatch(kHatchGrey, Qt::BDiagPattern);
  painter.setBackground(kLightGrey);
  painter.setBackgroundMode(Qt::OpaqueMode);
  auto fill = [&](const QRect& r) {
    if (r.isEmpty()) return;
    painter.fillRect(r, kLightGrey);
    painter.fillRect(r, hatch);
  };
  if (!imageView) {
    fill(QRect(0, 0, cw, ch));
    return;
  }
  QRect view = imageView->geometry();
  // The two strips do not overlap, given an image view in the top left corner. With a client of
  // 600 by 400 and a view of 500 by 300, the lower strip is 600 by 100 and the right one 100 by
  // 300.
  fill(QRect(0, view.bottom() + 1, cw, ch - view.height()));
  fill(QRect(view.right() + 1, 0, cw - view.width(), view.height()));
}

void PhotoView::resizeEvent(QResizeEvent*) {
  WithHandlers([&] {
    // The bars are placed first because the client size passed to Layout depends on them.
    PlaceScrollBars();
    Layout(ClientWidth(), ClientHeight());
  });
}

// --- zoom, pan and scrolling ---

void PhotoView::ZoomIn(int x, int y) { ZoomStep(true, x, y); }

void PhotoView::ZoomOut(int x, int y) { ZoomStep(false, x, y); }

// Moves one zoom step and centres on the image point x, y if the image is larger than the view. If
// this fails, the old zoom and step are put back without a message, and the positions, picture and
// title are still brought up to date.
void PhotoView::ZoomStep(bool in, int x, int y) {
  if (!imageView) return;
  int num, den;
  imageView->GetZoom(num, den);
  ZoomState old{num, den, zoomStep};
  int cw = ClientWidth(), ch = ClientHeight();
  auto restore = [&] {
    zoomStep = old.step;
    imageView->SetZoom(old.num, old.den, cw, ch);
  };
  try {
    ZoomState zoom = in ? ZoomSteps::ZoomIn(old) : ZoomSteps::ZoomOut(old);
    zoomStep = zoom.step;
    imageView->SetZoom(zoom.num, zoom.den, cw, ch);
    Layout(cw, ch);
    if (imageView->ShowsPartOfImage()) imageView->CentreOn(x, y);
  } catch (const Exception&) {
    restore();
  } catch (const std::bad_alloc&) {
    restore();
  }
  UpdateScrollPositions();
  imageView->Refresh();
  UpdateTitle();
}

void PhotoView::ZoomToFit(int repaint) {
  if (!imageView) return;
  int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int w = ClientWidth(), h = ClientHeight();
  // The bars disappear once the image fits.
  if (horizontalBar->maximum() >= 2) h += extent;
  if (verticalBar->maximum() >= 2) w += extent;
  // Goes to 1:1 with step 0 first, so the fit does not start from the previous zoom.
  imageView->SetZoom(2, 2, w, h);
  zoomStep = 0;
  const ImageGeometry& g = imageView->GetGeometry();
  ZoomState zoom = ZoomSteps::FitZoom(g.GetImageWidth(), g.GetImageHeight(), w, h);
  zoomStep = zoom.step;
  imageView->SetZoom(zoom.num, zoom.den, w, h);
  Layout(w, h);
  if (repaint) imageView->Refresh();
  UpdateTitle();
}

void PhotoView::ZoomToArea(const VRectangle& windowRect) {
  if (!imageView) return;
  // A drag that ends where it began is a click: there is no area to zoom to.
  if (windowRect.normalized().width() == 0 && windowRect.normalized().height() == 0) return;
  int centreX, centreY, num, den;
  // Centre, zoom and step are saved before anything changes, so that both handlers below can
  // restore the same view.
  imageView->GetSourceCentre(centreX, centreY);
  imageView->GetZoom(num, den);
  int oldStep = zoomStep;
  int cw = ClientWidth(), ch = ClientHeight();
  try {
    VRectangle area = windowRect.normalized();
    // Converts window pixels to image pixels: with num 4 and den 2, a width of 200 covers 400.
    double areaWidth = double(area.width()) * num / den;
    double areaHeight = double(area.height()) * num / den;
    double cornerX, cornerY;
    // The corner must be converted while the old zoom still holds; after SetZoom the same window
    // point would mean another image point.
    imageView->ConvertPoint(area.left(), area.top(), cornerX, cornerY, ImageGeometry::windowToImage);
    ZoomState zoom = ZoomSteps::AreaZoom(areaWidth, areaHeight, imageView->width(), imageView->height());
    zoomStep = zoom.step;
    imageView->SetZoom(zoom.num, zoom.den, cw, ch);
    Layout(cw, ch);
    imageView->SetOrigin(int(cornerX), int(cornerY));
    UpdateScrollPositions();
    imageView->Refresh();
    UpdateTitle();
  } catch (const Exception&) {
    zoomStep = oldStep;
    imageView->SetZoom(num, den, cw, ch);
    Layout(cw, ch);
    imageView->CentreOn(centreX, centreY);
    imageView->Refresh();
  } catch (const std::bad_alloc&) {
    zoomStep = oldStep;
    imageView->SetZoom(num, den, cw, ch);
    Layout(cw, ch);
    imageView->CentreOn(centreX, centreY);
    imageView->Refresh();
  }
}

void PhotoView::PanBy(double dx, double dy) {
  if (!imageView) return;
  double x0, y0, x1, y1;
  imageView->ConvertPoint(0.0, 0.0, x0, y0, ImageGeometry::windowToImage);
  imageView->ConvertPoint(dx, dy, x1, y1, ImageGeometry::windowToImage);
  // Start minus end, because dragging to the right has to move the centre of the view to the left
  // in the image.
  int moveX = ScrollGeometry::RoundDisplacement(x0 - x1);
  int moveY = ScrollGeometry::RoundDisplacement(y0 - y1);
  if (moveX == 0 && moveY == 0) return;
  int oldX, oldY, newX, newY;
  imageView->GetSourceCentre(oldX, oldY);
  imageView->CentreOn(oldX + moveX, oldY + moveY);
  // The centre is read back, so the bars and pixels follow the distance really moved even if
  // CentreOn did not go the whole way.
  imageView->GetSourceCentre(newX, newY);
  const ImageGeometry& g = imageView->GetGeometry();
  // Small moves are summed in window pixels until they make a whole one. At a scale of 4.0, a
  // centre move of 2 leaves -0.5 and nothing is scrolled; the next one reaches -1.0 and is.
  panAccumX -= (newX - oldX) / g.GetImageScaleX();
  panAccumY -= (newY - oldY) / g.GetImageScaleY();
  if (int(panAccumX) == 0 && int(panAccumY) == 0) return;
  int scrollX = ScrollGeometry::RoundDisplacement(panAccumX);
  int scrollY = ScrollGeometry::RoundDisplacement(panAccumY);
  // Updates stay deferred from here until EndPan, so a quick series of pans scrolls what is
  // already drawn.
  imageView->SetDeferUpdates(1);
  if (horizontalBar->maximum() < 2) scrollX = 0;
  if (verticalBar->maximum() < 2) scrollY = 0;
  imageView->scroll(scrollX, scrollY);
  UpdateScrollPositions();
  if (!panTimer) {
    panTimer = std::make_unique<QTimer>();
    panTimer->setSingleShot(true);
    connect(panTimer.get(), &QTimer::timeout, this, [this] { WithHandlers([&] { EndPan(); }); });
  }
  // Each scroll restarts the wait, which puts off the full redraw while the drag goes on.
  panTimer->stop();
  panAccumX = panAccumY = 0.0;
  panTimer->start(kPanSettleMs);
}

bool PhotoView::IsPanPending() const { return panTimer && panTimer->isActive(); }

// Returns 1 if the view had to be centred on the middle of the rectangle, and 0 if it was already
// fully inside or there is no image view. The bars and the picture are not refreshed here, so that
// is left to the caller.
int PhotoView::EnsureVisible(const VRectangle& windowRect) {
  if (!imageView) return 0;
  VRectangle r = windowRect.normalized();
  if (r.left() >= 0 && r.top() >= 0 && r.right() <= imageView->width() && r.bottom() <= imageView->height())
    return 0;
  double x, y;
  imageView->ConvertPoint(r.left() + r.width() / 2.0, r.top() + r.height() / 2.0, x, y,
                          ImageGeometry::windowToImage);
  imageView->CentreOn(int(x), int(y));
  return 1;
}

// Works together with UpdateScrollRanges, which calls back here when a bar appears or disappears.
void PhotoView::Layout(int width, int height) {
  if (!imageView) return;
  imageView->FitWindowToImage(width, height);
  UpdateScrollRanges();
}

void PhotoView::UpdateScrollRanges() {
  if (!imageView || !horizontalBar || !verticalBar) return;
  double fw = 0, fh = 0;
  imageView->GetImageSizeInWindow(fw, fh);
  // The client as it is once the bars the image needs are shown (and no others): a
  // bar in one direction may make the other one needed.
  int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // In a widget of 600 by 400 with bars 16 wide, an image of 590 by 450 first needs only the
  // vertical bar. That leaves 584 across, less than 590, so the horizontal one is needed too and
  // the client becomes 584 by 384.
  bool needH = fw > width(), needV = fh > height();
  if (needH && !needV) needV = fh > height() - extent;
  if (needV && !needH) needH = fw > width() - extent;
  int cw = width() - (needV ? extent : 0), ch = height() - (needH ? extent : 0);
  // Read before the range is replaced, so that a bar that has just become active starts at its
  // beginning.
  bool wasActive = horizontalBar->maximum() >= 2;
  ScrollRange h = ScrollGeometry::RangeFor(fw, cw);
  SetBarRange(horizontalBar, h.maximum, h.minimum, h.lineStep, h.pageStep);
  if (h.maximum >= 2 && !wasActive) SetBarPosition(horizontalBar, 0);
  ScrollRange v = ScrollGeometry::RangeFor(fh, ch);
  SetBarRange(verticalBar, v.maximum, v.minimum, v.lineStep, v.pageStep);
  // A bar that appears or disappears changes the client size: lay out again for it.
  if (PlaceScrollBars() && layoutDepth < 4) {
    // The depth limit ends the recursion if showing one bar keeps changing the need for the other.
    ++layoutDepth;
    Layout(ClientWidth(), ClientHeight());
    --layoutDepth;
  }
}

// Brings the bars into line with the image view after a zoom or pan. SetBarPosition suppresses the
// handlers, so the image is not scrolled back in response.
void PhotoView::UpdateScrollPositions() {
  if (!imageView) return;
  int left, top, num, den;
  imageView->GetSourceOrigin(left, top);
  imageView->GetZoom(num, den);
  const ImageGeometry& g = imageView->GetGeometry();
  if (horizontalBar->maximum() > 1) {
    // The part of the image in view, in image pixels: a view 500 wide at num 4 and den 2 shows
    // 1000.
    double sourceWidth = double(imageView->width()) * num / den;
    int position = ScrollGeometry::PositionFor(left, g.GetImageWidth(), sourceWidth, horizontalBar->maximum());
    if (position != horizontalBar->value()) SetBarPosition(horizontalBar, position);
  }
  if (verticalBar->maximum() > 1) {
    double sourceHeight = double(imageView->height()) * num / den;
    int position = ScrollGeometry::PositionFor(top, g.GetImageHeight(), sourceHeight, verticalBar->maximum());
    if (position != verticalBar->value()) SetBarPosition(verticalBar, position);
  }
}

// Bar positions count from 1 and ScrollHorizontal from 0, so position 51 of 101 is passed on as 50
// of 100. Scrolling by the user also ends the just-activated state.
void PhotoView::HorizontalScrolled(int position) {
  if (imageView) imageView->ScrollHorizontal(position - 1, horizontalBar->maximum() - 1);
  SetJustActivated(0);
}

void PhotoView::VerticalScrolled(int position) {
  if (imageView) imageView->ScrollVertical(position - 1, verticalBar->maximum() - 1);
  SetJustActivated(0);
}
