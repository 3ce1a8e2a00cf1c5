/*
 * Builds a document window around one photo view and passes the window's commands on to it. The
 * constructors that take a photograph all go through Open, which places the window and then calls
 * the given function to make the view. The forwarding methods test photoView first, since a
 * default-constructed window has none. Activate can arm skipNextPositionChange, which the next
 * move or resize event uses up by undoing itself, and which minimising or a size command disarms.
 */
#include "Tarquil/views/MdiPhotoView.h"

#include <QLayout>
#include <QMdiArea>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/views/PhotoView.h"
#include "platform/classlib/VString.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(MdiPhotoView, QMMdiView)

namespace {

// One factory serves all windows. As a function-local static it is constructed on first use,
// whatever the order of static initialisation; while it is empty, windows get a plain PhotoView.
MdiPhotoView::MarkingViewFactory& Factory() {
  static MdiPhotoView::MarkingViewFactory factory;
  return factory;
}

}  // namespace

void MdiPhotoView::SetMarkingViewFactory(MarkingViewFactory factory) { Factory() = std::move(factory); }

MdiPhotoView::MdiPhotoView() = default;

MdiPhotoView::MdiPhotoView(Photograph* photograph, Project* project, QMdiArea* area, int style, int lowRes,
                           unsigned visibility, int residualFactor) {
  // Capturing by reference works because Open calls the function before it returns and does not
  // keep it.
  Open(area, nullptr, photograph, [&](QWidget* parent) -> PhotoView* {
    if (Factory()) return Factory()(photograph, project, parent, style, lowRes, visibility, residualFactor);
    return new PhotoView(photograph, parent, style, lowRes);
  });
}

MdiPhotoView::MdiPhotoView(Photograph* photograph, Project* project, QMdiArea* area, const QRect& frame,
                           int style, int lowRes, unsigned visibility, int residualFactor) {
  Open(area, &frame, photograph, [&](QWidget* parent) -> PhotoView* {
    if (Factory()) return Factory()(photograph, project, parent, style, lowRes, visibility, residualFactor);
    return new PhotoView(photograph, parent, style, lowRes);
  });
}

MdiPhotoView::MdiPhotoView(Photograph* photograph, QMdiArea* area, int style) {
  // Does not ask the factory, even when one is set.
  Open(area, nullptr, photograph, [&](QWidget* parent) { return new PhotoView(photograph, parent, style, 0); });
}

MdiPhotoView::MdiPhotoView(Photograph* photograph, const QRect& frame, QMdiArea* area, int style) {
  Open(area, &frame, photograph, [&](QWidget* parent) { return new PhotoView(photograph, parent, style, 0); });
}

// The photograph parameter has no name because makeView already carries the photograph.
void MdiPhotoView::Open(QMdiArea* area, const QRect* frame, Photograph*,
                        const std::function<PhotoView*(QWidget*)>& makeView) {
  setObjectName("UI_PVIEW");
  setAttribute(Qt::WA_DeleteOnClose);
  // Joins the area before the geometry is set, since a child's position counts in its parent's
  // coordinates.
  if (area) area->addSubWindow(this);
  // Without a frame the window takes three quarters of the viewport: 800 x 600 gives 600 x 450.
  if (frame) setGeometry(*frame);
  else if (area) resize(area->viewport()->width() * 3 / 4, area->viewport()->height() * 3 / 4);
  else resize(400, 300);
  // No input may reach the half-built window while the view is made; both ways out of the try
  // enable it again.
  setEnabled(false);
  // The photo view fills the window's client area.
  QRect inside = contentsRect();
  QMargins frameMargins = layout() ? layout()->contentsMargins() : QMargins();
  // At least 1 x 1, so that margins larger than the window do not give an empty or negative size.
  QSize client = inside.size().shrunkBy(frameMargins).expandedTo(QSize(1, 1));
  // Gives the view a parent that already has the final client size. setWidget must take the view
  // over before the placeholder is destroyed at the end of Open, or the view would be deleted with
  // it.
  auto placeholder = std::make_unique<QWidget>();
  placeholder->resize(client);
  try {
    photoView = makeView(placeholder.get());
  } catch (...) {
    setEnabled(true);
    // Leaves through the constructor, so ~MdiPhotoView does not run; only the base parts are
    // destroyed.
    throw;
  }
  setWidget(photoView);
  // Fits the image again only when the view ended up with another size than the placeholder had.
  if (photoView->size() != client && photoView->IsImageReady()) photoView->ZoomToFit(1);
  SetTitlePrefix(VString::fromId(320).str().c_str());
  setEnabled(true);
  if (area) show();
}

// Runs while the object is still a whole MdiPhotoView; in a base destructor a callback could no
// longer cast to it.
MdiPhotoView::~MdiPhotoView() { NotifyDestroyed(); }

void MdiPhotoView::SetHoldPosition(int hold, int option) {
  holdPosition = hold;
  if (photoView) photoView->SetOption(option);
}

void MdiPhotoView::SetTitlePrefix(const char* text) {
  if (!photoView) return;
  photoView->SetTitlePrefix(text);
  photoView->UpdateTitle();
}

void MdiPhotoView::ViewChanged() {
  if (photoView) photoView->NotifyViewChanged();
}

int MdiPhotoView::IsReady() { return photoView ? photoView->IsImageReady() : 0; }

int MdiPhotoView::GetToolMode() { return photoView ? photoView->GetToolMode() : QMMdiView::GetToolMode(); }

void MdiPhotoView::ZoomToFit() {
  if (photoView) photoView->ZoomToFit(1);
}

void MdiPhotoView::SetSelectionCallback(PhotoView::SelectionCallback callback) {
  if (photoView) photoView->SetSelectionCallback(std::move(callback));
}

void MdiPhotoView::SuspendUpdates(int flag) {
  updatesSuspended = flag;
  if (photoView && photoView->GetImageView()) photoView->SetDeferUpdates(flag);
}

void MdiPhotoView::RefreshPalette() {
  if (photoView) photoView->RefreshPaletteOnce();
}

void MdiPhotoView::ClearSelection() {
  if (photoView) photoView->ClearSelection();
}

void MdiPhotoView::SelectAll() {
  if (photoView) photoView->SelectAll();
}

QWidget* MdiPhotoView::ViewAtScreenPoint(int screenX, int screenY) {
  return photoView ? photoView->ViewAtPoint(screenX, screenY) : nullptr;
}

void MdiPhotoView::DeleteSelection() {
  if (deleteBeforeMethod) deleteBeforeMethod();
  if (photoView) photoView->DeleteSelection();
  if (deleteAfterMethod) deleteAfterMethod();
}

// Runs four separate steps, so that a failure in one does not keep the base class from activating.
// Exception and bad_alloc are caught; anything else reaches the caller.
int MdiPhotoView::Activate(QMMdiView* previous) {
  auto step = [this](int number, const std::function<void()>& body) {
    try {
      body();
    } catch (const Exception&) {
      CurrentUserInterface().ShowMessage(UiIcon::warning, VString::fromId(364).str(),
                                         "mdipv:activate " + std::to_string(number), this);
    } catch (const std::bad_alloc&) {
      CurrentUserInterface().ShowMessage(UiIcon::warning, VString::fromId(364).str(),
                                         "mdipv:activate " + std::to_string(number), this);
    }
  };
  step(1, [&] {
    // Arms the undo for a single event, a move or a resize, whichever comes first.
    if (holdPosition && !isMinimized()) skipNextPositionChange = 1;
    // Null when previous is null or a window of another kind.
    auto* other = dynamic_cast<MdiPhotoView*>(previous);
    if (other && other->photoView) {
      int mode = other->photoView->GetToolMode();
      // Modes 5, 6 and 7 fall back to 0 in the window being left; others, such as 3 or 8, stay.
      if (mode == 5 || mode == 6 || mode == 7) other->photoView->SetToolMode(0);
    }
  });
  step(2, [&] {
    if (!photoView) return;
    photoView->Activated();
    if (isMinimized()) photoView->SetJustActivated(0);
  });
  step(3, [&] {
    // Memory running out in the client's callback is reported here; a framework exception goes on
    // to the step's own handler.
    try {
      if (resizeMethod) resizeMethod(this, GetToolMode());
    } catch (const std::bad_alloc&) {
      ReportLowMemory();
    }
  });
  step(4, [&] { QMMdiView::Activate(previous); });
  return 1;
}

int MdiPhotoView::Deactivate() {
  if (photoView) photoView->Deactivated();
  return QMMdiView::Deactivate();
}

void MdiPhotoView::Minimised() {
  QMMdiView::Minimised();
  skipNextPositionChange = 0;
}

void MdiPhotoView::SizeCommand() {
  // Takes effect at the next Activate; the window does not move now.
  skipNextPositionChange = 0;
  if (photoView) photoView->SetJustActivated(0);
}

void MdiPhotoView::mousePressEvent(QMouseEvent* event) {
  // A press that reaches this window hit its frame or title bar.
  if (photoView) photoView->SetJustActivated(0);
  QMMdiView::mousePressEvent(event);
}

void MdiPhotoView::moveEvent(QMoveEvent* event) {
  if (skipNextPositionChange) {
    // Cleared before move(), which raises another move event: that one must pass through and not
    // be undone in turn.
    skipNextPositionChange = 0;
    move(event->oldPos());
    return;
  }
  QMMdiView::moveEvent(event);
}

void MdiPhotoView::resizeEvent(QResizeEvent* event) {
  // The first resize event has no valid old size to return to, so it leaves the flag armed.
  if (skipNextPositionChange && event->oldSize().isValid()) {
    skipNextPositionChange = 0;
    resize(event->oldSize());
    return;
  }
  QMMdiView::resizeEvent(event);
}
