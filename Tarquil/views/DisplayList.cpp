/*
 * Keeps the displays of one photograph's marks, fiducials, cylinder points and features, and
 * paints, hit-tests, selects and drags them. BuildDisplayList fills the lists from the model;
 * later changes come in through the add, remove, update and move methods, which either invalidate
 * the affected area themselves or return it to the caller. The display lists own their displays,
 * while the selection lists, the dragged points, the last hits and the feature members only point
 * at them, so a display has to leave all of those before it is deleted. The visibility bits decide
 * what is drawn and hit, and portOpen keeps drawing and invalidating from nesting.
 */
#include "Tarquil/views/DisplayList.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/views/DisplayBitmaps.h"
#include "Tarquil/views/DisplayCylinder.h"
#include "Tarquil/views/DisplayCylinderPoint.h"
#include "Tarquil/views/DisplayEpipolarMark.h"
#include "Tarquil/views/DisplayFiducial.h"
#include "Tarquil/views/DisplayLine.h"
#include "Tarquil/views/DisplayMarkedPoint.h"
#include "Tarquil/views/DisplaySEL.h"
#include "Tarquil/views/DisplaySurfaceMark.h"
#include "Tarquil/views/DotDotBrush.h"
#include "platform/classlib/VIterator.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(DisplayList, VObject)

DisplayWindow::~DisplayWindow() = default;

namespace {

// Repaints of a widget go through QWidget::update.
class WidgetDisplayWindow : public DisplayWindow {
 public:
  // Holds the widget through a QPointer, which turns null when the widget is destroyed, so an
  // invalidation that arrives after that does nothing. QWidget::update only schedules a paint, so
  // several areas invalidated in a row are painted together later.
  explicit WidgetDisplayWindow(QWidget* widget) : widget(widget) {}
  void InvalidateDisplayArea(const VRectangle& area) override {
    if (widget && !area.isEmpty()) widget->update(QRect(area.left(), area.top(), area.width(), area.height()));
  }

 private:
  QPointer<QWidget> widget;
};

DisplayPoint* PointAt(const VOrdCollect& list, int i) { return static_cast<DisplayPoint*>(list.idAt(i)); }
DisplayFeature* FeatureAt(const VOrdCollect& list, int i) { return static_cast<DisplayFeature*>(list.idAt(i)); }

bool IsMarkDisplay(const DisplayPoint* d) { return dynamic_cast<const DisplayMarkedPoint*>(d) != nullptr; }
bool IsCylinderPointDisplay(const DisplayPoint* d) { return dynamic_cast<const DisplayCylinderPoint*>(d) != nullptr; }

// The extent is computed from the member point displays at the moment of the call, so the result
// is out of date as soon as a member moves.
VRectangle ExtentOf(const DisplayFeature* display) {
  VRectangle extent;
  display->GetExtent(extent);
  return extent;
}

}  // namespace

DisplayList::DisplayList() = default;

DisplayList::DisplayList(Photograph* photo, FeatureCollection* featureCollection)
    : features(featureCollection), photograph(photo) {}

// The selections and dragged points are only emptied, since their entries belong to the display
// lists. Feature displays go before point displays because they hold pointers to them.
DisplayList::~DisplayList() {
  EmptySelections();
  draggedPoints.reset();
  lineDisplays.deleteAll();
  elementDisplays.deleteAll();
  cylinderDisplays.deleteAll();
  pointDisplays.deleteAll();
}

// ---------------------------------------------------------------- wiring

void DisplayList::SetPositionCallback(PositionCallback callback) {
  // Displays that already exist get the new callback here; those made later get it in
  // SetUpPointDisplay.
  positionCallback = std::move(callback);
  for (int i = 0; i < pointDisplays.count(); ++i) PointAt(pointDisplays, i)->SetPositionCallback(positionCallback);
}

// Must be called with a window before anything can be invalidated or the fiducial and mark symbols
// drawn. It also settles idFont, which is used both for painting and for measuring extents, so the
// two agree.
void DisplayList::AttachWindow(DisplayWindow* displayWindow) {
  if (!displayWindow) ReportAssertion("win", "Dsplylst", __LINE__);
  // A widget window made by the other overload is released when an outside window takes its place.
  // When that overload calls in with the owned window itself, it has to stay.
  if (displayWindow != ownedWindow.get()) ownedWindow.reset();
  window = displayWindow;
  const std::string face = preferences ? preferences->Get(kSettingIdFont) : kSettingIdFont.defaultValue;
  // The face name X selects the application's font as it is, and the size setting is then not
  // read.
  if (face == "X") {
    idFont = QApplication::font();
  } else {
    const int size = preferences ? preferences->Get(kSettingIdFontSize) : kSettingIdFontSize.defaultValue;
    idFont = QFont(QString::fromStdString(face), size, QFont::Normal, false);
    idFont.setUnderline(false);
    idFont.setStrikeOut(false);
  }
  // Marks cannot be drawn without their symbols.
  displayBitmaps.LoadSymbols();
}

void DisplayList::AttachWindow(QWidget* widget) {
  if (!widget) ReportAssertion("win", "Dsplylst", __LINE__);
  // The wrapper is stored before the call below, which recognises it as the owned window and so
  // does not delete it.
  ownedWindow = std::make_unique<WidgetDisplayWindow>(widget);
  AttachWindow(ownedWindow.get());
}

// Builds the displays afresh, so pointers to earlier displays are invalid afterwards and the
// selection is empty. The photograph must not be null, while a null feature collection just gives
// no feature displays.
void DisplayList::SetSource(Photograph* photo, FeatureCollection* featureCollection) {
  photograph = photo;
  features = featureCollection;
  BuildDisplayList();
}

// Every point display made in this file passes through here. The callback is in place before the
// first refresh, and from the add onwards pointDisplays owns the display.
void DisplayList::SetUpPointDisplay(DisplayPoint* display) {
  display->SetPositionCallback(positionCallback);
  display->RefreshFromModel();
  pointDisplays.add(display);
}

// Cylinder point displays live in pointDisplays like the marks, but they are made together with
// their cylinder's display and are removed with it in RemoveFeatureDisplay.
DisplayCylinderPoint* DisplayList::MakeCylinderPointDisplay(CylinderPoint* point) {
  auto* display = new DisplayCylinderPoint(point);
  SetUpPointDisplay(display);
  return display;
}

// Forgets the selection lists only; the selected bit in the displays stays as it was. A caller
// that keeps the displays has to clear or set the bits itself, as ClearStateBits does.
void DisplayList::EmptySelections() {
  selectedPoints.reset();
  selectedLines.reset();
  selectedElements.reset();
  selectedCylinders.reset();
}

// The lists that point at these displays, and the last hit, are cleared first so that none is left
// pointing at a deleted display. Feature displays also refer to them and must already be gone.
void DisplayList::DeletePointDisplays() {
  selectedPoints.reset();
  draggedPoints.reset();
  lastPointHit = nullptr;
  pointDisplays.deleteAll();
}

// Does not touch the selected lines, elements and cylinders, so the caller has to empty those too,
// as BuildDisplayList does right after.
void DisplayList::DeleteFeatureDisplays() {
  lastFeatureHit = nullptr;
  lineDisplays.deleteAll();
  elementDisplays.deleteAll();
  cylinderDisplays.deleteAll();
}

// The order of building matters. Marks come first because a line or surface element display is
// only made when the displays of its marks can be found. Fiducials come last and are therefore
// painted over the other points, as painting follows the list order.
void DisplayList::BuildDisplayList() {
  if (!photograph) ReportAssertion("photograph", "Dsplylst", __LINE__);
  // The feature displays refer to the point displays: both go.
  DeleteFeatureDisplays();
  DeletePointDisplays();
  EmptySelections();
  // The class of display follows from the collection the mark comes from and not from the mark's
  // own type, unlike AddMarkDisplay, which asks the mark.
  const auto addMarks = [this](VOrdCollect* marks, int type) {
    if (!marks) return;
    for (int i = 0; i < marks->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
      if (type == MarkedPoint::EpipolarMark)
        SetUpPointDisplay(new DisplayEpipolarMark(mark));
      else if (type == MarkedPoint::SurfaceMark)
        SetUpPointDisplay(new DisplaySurfaceMark(mark));
      else
        SetUpPointDisplay(new DisplayMarkedPoint(mark));
    }
  };
  addMarks(photograph->GetMarkedPoints(), MarkedPoint::OrdinaryMark);
  addMarks(photograph->GetEpipolarMarks(), MarkedPoint::EpipolarMark);
  addMarks(photograph->GetSurfaceMarks(), MarkedPoint::SurfaceMark);
  if (features) {
    const int n = features->count();
    Progress progress(920, 1, n);
    for (int i = 0; i < n; ++i) {
      CreateFeatureDisplay(static_cast<Feature*>(features->idAt(i)));
      // Progress is reported at every 40th feature only: with 100 features, at 40 and at 80.
      if ((i + 1) % 40 == 0) progress.SetValue(i + 1);
    }
  }
  if (VOrdCollect* fiducials = photograph->GetFiducialMarks())
    for (int i = 0; i < fiducials->count(); ++i)
      SetUpPointDisplay(new DisplayFiducial(static_cast<FiducialPoint*>(fiducials->idAt(i))));
}

// Returns null when the feature cannot be shown on this photograph or is of another class. It does
// not look for an existing display of the same feature, so a caller that may meet one has to check
// first, as UpdateFeatureDisplay does. Nothing is invalidated here.
DisplayFeature* DisplayList::CreateFeatureDisplay(Feature* feature) {
  if (!feature) return nullptr;
  if (feature->isA(LineCls) || feature->isA(SurfaceElementCls)) {
    const bool line = feature->isA(LineCls);
    const int n = line ? 2 : 3;
    DisplayMarkedPoint* members[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < n; ++k) {
      // All marks are looked up before anything is allocated, so a line with only one of its two
      // points marked returns null with nothing to undo.
      members[k] = FindMarkDisplay(feature->GetPoint(k));
      if (!members[k]) return nullptr;
    }
    DisplayFeature* display;
    if (line) {
      display = new DisplayLine(static_cast<Line*>(feature));
      lineDisplays.add(display);
    } else {
      display = new DisplaySEL(static_cast<SurfaceElement*>(feature));
      elementDisplays.add(display);
    }
    // Members are added in the order of the feature's points, which DisplayLine relies on when it
    // takes members 0 and 1 as its ends.
    for (int k = 0; k < n; ++k) display->AddMember(members[k]);
    return display;
  }
  if (feature->isA(CylinderCls)) {
    if (!photograph) ReportAssertion("photograph", "Dsplylst", __LINE__);
    auto* cylinder = static_cast<Cylinder*>(feature);
    CylinderMark* mark = photograph->FindCylinderMark(cylinder);
    if (!mark) return nullptr;
    DisplayCylinder* display = nullptr;
    CylinderPoint** points = mark->GetPoints();
    for (int k = 0; k < 4; ++k) {
      // A cylinder may be marked in part: with only points 0 and 2 present, the display is made at
      // 0 and gets two members. With none of the four present no display is made and the result is
      // null.
      if (!points[k]) continue;
      if (!display) display = new DisplayCylinder(cylinder);
      display->AddMember(MakeCylinderPointDisplay(points[k]));
    }
    if (display) cylinderDisplays.add(display);
    return display;
  }
  return nullptr;
}

// ---------------------------------------------------------------- drawing

int DisplayList::OpenPort() {
  if (portOpen) return 0;
  portOpen = 1;
  return 1;
}

// An empty area is skipped, as is a call before a window is attached, so callers can pass the
// union they collected without testing it.
void DisplayList::Invalidate(const VRectangle& area) const {
  if (window && !area.isEmpty()) window->InvalidateDisplayArea(area);
}

int DisplayList::IsPointVisible(const DisplayPoint* display) const {
  // Surface marks are tested before marks in general, because their displays also pass
  // IsMarkDisplay and would then follow the wrong bit. Epipolar marks have no bit of their own and
  // follow kShowMarks.
  if (dynamic_cast<const DisplaySurfaceMark*>(display)) return (visibility & kShowSurfaceMarks) != 0;
  if (IsMarkDisplay(display)) return (visibility & kShowMarks) != 0;
  if (dynamic_cast<const DisplayFiducial*>(display)) return (visibility & kShowFiducials) != 0;
  if (IsCylinderPointDisplay(display)) return (visibility & kShowCylinders) != 0;
  return 0;
}

// Lines of kind one are shown and hidden together with the surface marks; other lines follow
// kShowLines.
int DisplayList::IsLineVisible(const DisplayLine* display) const {
  return (visibility & (display->IsKindOne() ? kShowSurfaceMarks : kShowLines)) != 0;
}

// Called before a display is drawn and also before it is measured for a redraw, so that the
// invalidated area is worked out with the same options as the painting.
void DisplayList::SetPointOptions(DisplayPoint* display) const {
  display->SetShowIds(visibility & kShowIds);
  display->SetShowTags(visibility & kShowTags);
  display->SetResidualDisplay(visibility & kShowResiduals, residualFactor);
}

// Paints from the bottom up: surface elements, cylinders, lines and then points, so that marks
// stay visible over the features that join them. A call made while the port is open returns
// without painting. The painter's state is restored at the end.
void DisplayList::DrawDisplayList(QPainter& painter) {
  if (!OpenPort()) return;
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setFont(idFont);

  // The colours are read once and the pens shared by all displays. A display's GetColour is
  // compared with these values to pick a pen, so the display's colours must come from the same
  // settings for the match to work.
  const QColor normal = DisplayColourSetting(kSettingNormalColor);
  const QColor selection = DisplayColourSetting(kSettingSelectionColor);
  const QColor reference = DisplayColourSetting(kSettingReferenceColor);
  const QColor scale = DisplayColourSetting(kSettingScaleColor);
  const QColor white(Qt::white);
  const QPen black(Qt::black, 1, Qt::SolidLine);

  if (visibility & kShowElements) {
    const DotDotBrush normalBrush(-1, normal), selectionBrush(-1, selection), whiteBrush(-1, white);
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Two passes give the pattern its true colour on any background. Painting white with this
    // operation turns the pixels black, and the OR pass then puts the colour into them: a grey
    // value of 128 becomes 0, then 0 OR the colour is the colour. Without the first pass the
    // photograph's bits would mix in.
    painter.setCompositionMode(QPainter::RasterOp_NotSourceAndDestination);
    for (int i = 0; i < elementDisplays.count(); ++i) {
      auto* display = static_cast<DisplaySEL*>(FeatureAt(elementDisplays, i));
      // White displays need no clearing, as white ORed onto any pixel gives white.
      if (display->GetColour() != white) display->FillWithBrush(painter, whiteBrush.GetBrush());
    }
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    for (int i = 0; i < elementDisplays.count(); ++i) {
      auto* display = static_cast<DisplaySEL*>(FeatureAt(elementDisplays, i));
      display->FillWithBrush(painter,
                             display->GetColour() == normal ? normalBrush.GetBrush() : selectionBrush.GetBrush());
    }
    painter.setCompositionMode(mode);
  }

  if (visibility & kShowCylinders) {
    const QPen normalPen(normal, 1, Qt::DashLine), selectionPen(selection, 1, Qt::DashLine),
        referencePen(reference, 1, Qt::DashLine);
    for (int i = 0; i < cylinderDisplays.count(); ++i) {
      auto* display = static_cast<DisplayCylinder*>(FeatureAt(cylinderDisplays, i));
      const QColor colour = display->GetColour();
      // A colour that is neither the normal nor the reference colour gets the selection pen.
      display->DrawWith(painter, colour == normal ? normalPen : colour == reference ? referencePen : selectionPen,
                        black);
    }
  }

  const QPen normalDots(normal, 1, Qt::DotLine), selectionDots(selection, 1, Qt::DotLine);
  // Lines of kind one are painted in a second round, over the ordinary lines, and each round
  // depends on its own visibility bit.
  for (const int kind : {0, 1}) {
    if (!(visibility & (kind ? kShowSurfaceMarks : kShowLines))) continue;
    for (int i = 0; i < lineDisplays.count(); ++i) {
      auto* display = static_cast<DisplayLine*>(FeatureAt(lineDisplays, i));
      if (display->IsKindOne() != kind) continue;
      display->DrawWith(painter, display->GetColour() == normal ? normalDots : selectionDots, black);
    }
  }

  const QPen outline(Qt::black, 2, Qt::SolidLine);
  const QColor colours[4] = {normal, selection, reference, scale};
  // Points are painted with an opaque background, unlike the features, which leave the photograph
  // visible in the gaps of their dashes and dots.
  painter.setBackgroundMode(Qt::OpaqueMode);
  for (int i = 0; i < pointDisplays.count(); ++i) {
    DisplayPoint* display = PointAt(pointDisplays, i);
    if (!IsPointVisible(display)) continue;
    SetPointOptions(display);
    const QColor colour = display->GetColour();
    int which = 3;  // a colour of none of the four: the scale colour's
    for (int c = 0; c < 4; ++c)
      if (colour == colours[c]) {
        which = c;
        break;
      }
    display->DrawWith(painter, QPen(colours[which], 1, Qt::SolidLine), outline, QBrush(colours[which]));
  }
  painter.restore();
  ClosePort();
}

// Invalidates one rectangle around the visible displays whose needsRedraw is set, and paints
// nothing itself. The flags are not cleared here; that happens in drawing, as in
// DisplayLine::DrawWith. Two changed marks in opposite corners therefore repaint everything
// between them.
void DisplayList::RedrawChanged() {
  if (!OpenPort()) return;
  VRectangle area;
  const auto addFeatures = [&](const VOrdCollect& list, int bit, int kind) {
    if (!(visibility & bit)) return;
    for (int i = 0; i < list.count(); ++i) {
      DisplayFeature* display = FeatureAt(list, i);
      // The kind is tested only when it is 0 or 1, which is passed for lineDisplays alone; that
      // makes the cast to DisplayLine valid. The value -1 takes every display of the list.
      if (kind >= 0 && static_cast<DisplayLine*>(display)->IsKindOne() != kind) continue;
      if (display->NeedsRedraw()) area = area.unionWith(ExtentOf(display));
    }
  };
  addFeatures(elementDisplays, kShowElements, -1);
  addFeatures(cylinderDisplays, kShowCylinders, -1);
  addFeatures(lineDisplays, kShowLines, 0);
  addFeatures(lineDisplays, kShowSurfaceMarks, 1);
  for (int i = 0; i < pointDisplays.count(); ++i) {
    DisplayPoint* display = PointAt(pointDisplays, i);
    if (!IsPointVisible(display)) continue;
    SetPointOptions(display);
    if (display->NeedsRedraw()) area = area.unionWith(display->GetExtent(idFont));
  }
  Invalidate(area);
  ClosePort();
}

// Invalidates the display's present extent whether or not its kind is visible. After a move the
// old place has to be invalidated separately, as MovePointDisplay does.
void DisplayList::RedrawPoint(DisplayPoint* display) {
  if (!display || !OpenPort()) return;
  SetPointOptions(display);
  Invalidate(display->GetExtent(idFont));
  ClosePort();
}

void DisplayList::RedrawFeature(DisplayFeature* display) {
  if (!display || !OpenPort()) return;
  Invalidate(ExtentOf(display));
  ClosePort();
}

// RedrawFeature and RedrawPoint each open and close the port, so this method must not hold it open
// around them, or they would return without effect.
void DisplayList::RedrawPointAndFeatures(DisplayPoint* display) {
  for (const VOrdCollect* list : {&lineDisplays, &elementDisplays, &cylinderDisplays})
    for (int i = 0; i < list->count(); ++i)
      if (FeatureAt(*list, i)->HasMember(display)) RedrawFeature(FeatureAt(*list, i));
  if (IsPointVisible(display)) RedrawPoint(display);
}

// ---------------------------------------------------------------- hit testing

PhotoPoint* DisplayList::HitTestPoints(const Point2DDouble& point, int request) {
  lastPointHit = nullptr;
  const bool ordinary = (request & kHitOrdinaryMarks) && (visibility & kShowMarks);
  const bool epipolar = (request & kHitEpipolarMarks) && (visibility & kShowMarks);
  const bool surface = (request & kHitSurfaceMarks) && (visibility & kShowSurfaceMarks);
  const bool fiducial = (request & kHitFiducials) && (visibility & kShowFiducials);
  const bool cylinder = (request & kHitCylinderPoints) && (visibility & kShowCylinders);
  if (ordinary || epipolar || surface || fiducial) {
    for (int i = 0; i < pointDisplays.count(); ++i) {
      DisplayPoint* display = PointAt(pointDisplays, i);
      if (IsCylinderPointDisplay(display)) continue;
      PhotoPoint* hit = display->HitTest(point);
      if (!hit) continue;
      bool counts;
      // The model's type decides whether a hit counts. When it does not, the search goes on, so a
      // requested mark can still be found under one that was not requested.
      if (hit->isA(MarkedPointCls)) {
        const int type = static_cast<MarkedPoint*>(hit)->GetType();
        counts = (type == MarkedPoint::OrdinaryMark && ordinary) || (type == MarkedPoint::EpipolarMark && epipolar) ||
                 (type == MarkedPoint::SurfaceMark && surface);
      } else {
        // Cylinder points were skipped above, so a hit that is not a marked point is taken as a
        // fiducial.
        counts = fiducial;
      }
      if (counts) {
        lastPointHit = display;
        return hit;
      }
    }
  }
  if (cylinder) {
    for (int i = 0; i < pointDisplays.count(); ++i) {
      DisplayPoint* display = PointAt(pointDisplays, i);
      if (!IsCylinderPointDisplay(display)) continue;
      if (PhotoPoint* hit = display->HitTest(point)) {
        lastPointHit = display;
        return hit;
      }
    }
  }
  return nullptr;
}

// Lines are tried before cylinders and surface elements, so a line along the edge of an element
// can still be picked. The first hit in list order wins and is kept in lastFeatureHit. A miss
// leaves the earlier lastFeatureHit in place, so the return value has to be tested first.
Feature* DisplayList::HitTestFeatures(const Point2DDouble& point, int request) {
  const auto walk = [&](const VOrdCollect& list, int requestBit, int visibleBit, int kind) -> Feature* {
    if (!(request & requestBit) || !(visibility & visibleBit)) return nullptr;
    for (int i = 0; i < list.count(); ++i) {
      DisplayFeature* display = FeatureAt(list, i);
      if (kind >= 0 && static_cast<DisplayLine*>(display)->IsKindOne() != kind) continue;
      if (Feature* hit = display->HitTest(point)) {
        lastFeatureHit = display;
        return hit;
      }
    }
    return nullptr;
  };
  Feature* hit = walk(lineDisplays, kHitLines, kShowLines, 0);
  if (!hit) hit = walk(lineDisplays, kHitKindOneLines, kShowSurfaceMarks, 1);
  if (!hit) hit = walk(cylinderDisplays, kHitCylinders, kShowCylinders, -1);
  if (!hit) hit = walk(elementDisplays, kHitElements, kShowElements, -1);
  return hit;
}

// Searches as if just ordinary lines and surface elements were visible, whatever is shown at the
// moment. Requests for cylinders or lines of kind one find nothing, because their visibility bits
// are off during the search.
DisplayFeature* DisplayList::HitTestLinesAndElements(const Point2DDouble& point, int request) {
  const int saved = visibility;
  visibility = kShowLines | kShowElements;
  Feature* hit = nullptr;
  try {
    hit = HitTestFeatures(point, request);
  } catch (...) {
    visibility = saved;
    throw;
  }
  visibility = saved;
  return hit ? lastFeatureHit : nullptr;
}

// ---------------------------------------------------------------- selection

void DisplayList::ToggleInList(DisplayPoint* display) {
  display->ToggleSelected();
  if (display->IsSelected()) {
    if (!selectedPoints.containsSame(display)) selectedPoints.add(display);
  } else {
    selectedPoints.removeSame(display);
  }
}

void DisplayList::ToggleFeatureInList(DisplayFeature* display, VOrdCollect& list) {
  display->ToggleSelected();
  if (display->IsSelected()) {
    if (!list.containsSame(display)) list.add(display);
  } else {
    list.removeSame(display);
  }
}

// Goes by the class of the model, so the feature must still exist when this is called, also when
// its display is being dropped. Whatever is neither a line nor a surface element is taken as a
// cylinder.
VOrdCollect* DisplayList::SelectionListOf(const DisplayFeature* display) {
  const Feature* feature = display->GetModel();
  if (feature && feature->isA(LineCls)) return &selectedLines;
  if (feature && feature->isA(SurfaceElementCls)) return &selectedElements;
  return &selectedCylinders;
}

VOrdCollect* DisplayList::DisplayListOf(const Feature* feature) {
  if (feature->isA(LineCls)) return &lineDisplays;
  if (feature->isA(SurfaceElementCls)) return &elementDisplays;
  if (feature->isA(CylinderCls)) return &cylinderDisplays;
  return nullptr;
}

// Works on the display remembered by the last HitTestPoints. If that is gone or belongs to another
// point, nothing is toggled.
void DisplayList::ToggleHitPoint(PhotoPoint* point) {
  if (lastPointHit && lastPointHit->GetModel() == point) ToggleInList(lastPointHit);
}

void DisplayList::ToggleHitFeature(Feature* feature) {
  if (lastFeatureHit && lastFeatureHit->GetModel() == feature)
    ToggleFeatureInList(lastFeatureHit, *SelectionListOf(lastFeatureHit));
}

// Each visible point in the region is flipped, not just selected: a box around one selected and
// two unselected points leaves the two selected and the first one not. Returns 1 if any point was
// flipped.
int DisplayList::TogglePointsInRegion(const QRegion& region) {
  int toggled = 0;
  for (int i = 0; i < pointDisplays.count(); ++i) {
    DisplayPoint* display = PointAt(pointDisplays, i);
    if (IsPointVisible(display) && display->IsInsideRegion(region)) {
      ToggleInList(display);
      toggled = 1;
    }
  }
  return toggled;
}

// The same flipping for features. Lines are tested one by one, since their visibility depends on
// their kind, while elements and cylinders are each shown or hidden as a whole.
int DisplayList::ToggleFeaturesInRegion(const QRegion& region) {
  int toggled = 0;
  for (int i = 0; i < lineDisplays.count(); ++i) {
    auto* display = static_cast<DisplayLine*>(FeatureAt(lineDisplays, i));
    if (IsLineVisible(display) && display->IsInsideRegion(region)) {
      ToggleFeatureInList(display, selectedLines);
      toggled = 1;
    }
  }
  if (visibility & kShowElements)
    for (int i = 0; i < elementDisplays.count(); ++i)
      if (FeatureAt(elementDisplays, i)->IsInsideRegion(region)) {
        ToggleFeatureInList(FeatureAt(elementDisplays, i), selectedElements);
        toggled = 1;
      }
  if (visibility & kShowCylinders)
    for (int i = 0; i < cylinderDisplays.count(); ++i)
      if (FeatureAt(cylinderDisplays, i)->IsInsideRegion(region)) {
        ToggleFeatureInList(FeatureAt(cylinderDisplays, i), selectedCylinders);
        toggled = 1;
      }
  return toggled;
}

// Selects what is visible. The lists are emptied first, so displays can be added without checking
// for duplicates. Nothing is invalidated here.
void DisplayList::SelectAll() {
  EmptySelections();
  for (int i = 0; i < pointDisplays.count(); ++i) {
    DisplayPoint* display = PointAt(pointDisplays, i);
    if (!IsPointVisible(display)) continue;
    display->SetStateBits(kDisplaySelected);
    selectedPoints.add(display);
  }
  for (int i = 0; i < lineDisplays.count(); ++i) {
    auto* display = static_cast<DisplayLine*>(FeatureAt(lineDisplays, i));
    if (!IsLineVisible(display)) continue;
    display->SetStateBits(kDisplaySelected);
    selectedLines.add(display);
  }
  const auto selectEvery = [](VOrdCollect& displays, VOrdCollect& selection) {
    for (int i = 0; i < displays.count(); ++i) {
      FeatureAt(displays, i)->SetStateBits(kDisplaySelected);
      selection.add(displays.idAt(i));
    }
  };
  if (visibility & kShowElements) selectEvery(elementDisplays, selectedElements);
  if (visibility & kShowCylinders) selectEvery(cylinderDisplays, selectedCylinders);
}

// Handles each kind separately and passes over the kinds with nothing selected. Clearing the bit
// marks the displays that had it as needing a redraw, and RedrawChanged at the end collects their
// areas in one go.
void DisplayList::ClearSelection() {
  bool any = false;
  if (selectedPoints.count()) {
    any = true;
    selectedPoints.reset();
    for (int i = 0; i < pointDisplays.count(); ++i) PointAt(pointDisplays, i)->ClearStateBits(kDisplaySelected);
  }
  const auto clear = [&any](VOrdCollect& selection, VOrdCollect& displays) {
    if (!selection.count()) return;
    any = true;
    selection.reset();
    for (int i = 0; i < displays.count(); ++i) FeatureAt(displays, i)->ClearStateBits(kDisplaySelected);
  };
  clear(selectedLines, lineDisplays);
  clear(selectedElements, elementDisplays);
  clear(selectedCylinders, cylinderDisplays);
  if (any) RedrawChanged();
}

// Clears the bits in every display, shown or not. When the selected bit is among them the
// selection lists are emptied too, so that lists and bits agree.
void DisplayList::ClearStateBits(int bits) {
  if (bits & kDisplaySelected) EmptySelections();
  for (int i = 0; i < pointDisplays.count(); ++i) PointAt(pointDisplays, i)->ClearStateBits(bits);
  for (const VOrdCollect* list : {&lineDisplays, &elementDisplays, &cylinderDisplays})
    for (int i = 0; i < list->count(); ++i) FeatureAt(*list, i)->ClearStateBits(bits);
}

// Sets bits on the display of the object point's mark, if there is one, and invalidates it. The
// selection list is extended only when the selected bit is among the bits, and a mark that is
// already selected is not added twice.
void DisplayList::SetMarkStateBits(ObjectPoint* point, int bits) {
  DisplayMarkedPoint* display = FindMarkDisplay(point);
  if (!display) return;
  display->SetStateBits(bits);
  RedrawPoint(display);
  if ((bits & kDisplaySelected) && !selectedPoints.containsSame(display)) selectedPoints.add(display);
}

void DisplayList::ClearMarkStateBits(ObjectPoint* point, int bits) {
  DisplayMarkedPoint* display = FindMarkDisplay(point);
  if (!display) return;
  display->ClearStateBits(bits);
  RedrawPoint(display);
  if (bits & kDisplaySelected) selectedPoints.removeSame(display);
}

// Returns 1 when the cylinder has a display here and 0 when it has none, in which case nothing
// changes.
int DisplayList::SetCylinderStateBits(Cylinder* cylinder, int bits) {
  DisplayFeature* display = FindFeatureDisplay(cylinder);
  if (!display) return 0;
  display->SetStateBits(bits);
  RedrawFeature(display);
  if ((bits & kDisplaySelected) && !selectedCylinders.containsSame(display)) selectedCylinders.add(display);
  return 1;
}

int DisplayList::ClearCylinderStateBits(Cylinder* cylinder, int bits) {
  DisplayFeature* display = FindFeatureDisplay(cylinder);
  if (!display) return 0;
  display->ClearStateBits(bits);
  RedrawFeature(display);
  if (bits & kDisplaySelected) selectedCylinders.removeSame(display);
  return 1;
}

int DisplayList::HasSelection() const {
  return selectedPoints.count() || selectedLines.count() || selectedElements.count() || selectedCylinders.count();
}

int DisplayList::SelectionHasMarks() const {
  if (selectedPoints.count() > 2) return 1;
  for (int i = 0; i < selectedPoints.count(); ++i)
    if (IsMarkDisplay(PointAt(selectedPoints, i))) return 1;
  return 0;
}

int DisplayList::SelectionHasMarksOrFeatures() const {
  return selectedLines.count() || selectedElements.count() || SelectionHasMarks();
}

namespace {

// Models of the selected point displays that pass the test, in selection order.
template <typename Test>
VOrdCollect* SelectedModels(const VOrdCollect& selection, Test test) {
  // The collection is new and handed over to the caller, who has to delete it, but the models in
  // it still belong to the model side. With nothing selected it is empty, not null.
  auto* models = new VOrdCollect;
  for (int i = 0; i < selection.count(); ++i) {
    DisplayPoint* display = PointAt(selection, i);
    if (test(display) && display->GetModel()) models->add(display->GetModel());
  }
  return models;
}

// Gives -1 for a display that is not a mark display or has no model.
int MarkTypeOf(const DisplayPoint* display) {
  const auto* mark = dynamic_cast<const DisplayMarkedPoint*>(display);
  return mark && mark->GetModel() ? mark->GetModel()->GetType() : -1;
}

}  // namespace

VOrdCollect* DisplayList::GetSelectedPointModels() const {
  return SelectedModels(selectedPoints, [](const DisplayPoint*) { return true; });
}

VOrdCollect* DisplayList::GetSelectedMarks() const { return SelectedModels(selectedPoints, IsMarkDisplay); }

VOrdCollect* DisplayList::GetSelectedOrdinaryMarks() const {
  return SelectedModels(selectedPoints, [](const DisplayPoint* d) { return MarkTypeOf(d) == MarkedPoint::OrdinaryMark; });
}

VOrdCollect* DisplayList::GetSelectedEpipolarMarks() const {
  return SelectedModels(selectedPoints, [](const DisplayPoint* d) { return MarkTypeOf(d) == MarkedPoint::EpipolarMark; });
}

VOrdCollect* DisplayList::GetSelectedSurfaceMarks() const {
  return SelectedModels(selectedPoints, [](const DisplayPoint* d) { return MarkTypeOf(d) == MarkedPoint::SurfaceMark; });
}

VOrdCollect* DisplayList::GetSelectedFiducialMarks() const {
  return SelectedModels(selectedPoints,
                        [](const DisplayPoint* d) { return dynamic_cast<const DisplayFiducial*>(d) != nullptr; });
}

// Lists lines first, then surface elements, then cylinders, each in the order of selection. As
// with the point lists, the caller gets a new collection to delete.
VOrdCollect* DisplayList::GetSelectedFeatures() const {
  auto* models = new VOrdCollect;
  for (const VOrdCollect* list : {&selectedLines, &selectedElements, &selectedCylinders})
    for (int i = 0; i < list->count(); ++i)
      if (Feature* feature = FeatureAt(*list, i)->GetModel()) models->add(feature);
  return models;
}

// ---------------------------------------------------------------- keeping up with the model

void DisplayList::AddMarkDisplay(MarkedPoint* mark) {
  if (!mark) return;
  DisplayPoint* display;
  if (mark->GetType() == MarkedPoint::EpipolarMark)
    display = new DisplayEpipolarMark(mark);
  else if (mark->GetType() == MarkedPoint::SurfaceMark)
    display = new DisplaySurfaceMark(mark);
  else
    display = new DisplayMarkedPoint(mark);
  // The display has to be set up before the redraw, which measures it at the position read from
  // the model.
  SetUpPointDisplay(display);
  RedrawPoint(display);
}

void DisplayList::AddFiducialDisplay(FiducialPoint* mark) {
  if (!mark) return;
  auto* display = new DisplayFiducial(mark);
  SetUpPointDisplay(display);
  RedrawPoint(display);
}

// Does nothing visible when the feature's marks are not all on this photograph, as
// CreateFeatureDisplay then returns null.
void DisplayList::AddFeatureDisplay(Feature* feature) {
  if (DisplayFeature* display = CreateFeatureDisplay(feature)) RedrawFeature(display);
}

// Makes the displays that became possible once the object point had a mark here: for a line from P
// to Q, only when both have mark displays. Cylinders are passed over, as they depend on their own
// mark. The mark's display must already be in pointDisplays.
void DisplayList::AddFeaturesOfObjectPoint(ObjectPoint* point) {
  if (!features || !point) return;
  for (int i = 0; i < features->count(); ++i) {
    auto* feature = static_cast<Feature*>(features->idAt(i));
    int index = 0;
    if (!feature->FindIndex(point, &index)) continue;
    const bool line = feature->isA(LineCls);
    if (!line && !feature->isA(SurfaceElementCls)) continue;
    VOrdCollect& list = line ? lineDisplays : elementDisplays;
    const int n = line ? 2 : 3;
    DisplayMarkedPoint* members[3] = {nullptr, nullptr, nullptr};
    bool complete = true;
    // Stops at the first point without a mark display.
    for (int k = 0; k < n && complete; ++k) complete = (members[k] = FindMarkDisplay(feature->GetPoint(k))) != nullptr;
    if (!complete) continue;
    bool shown = false;
    // The feature may already have a display, for instance when this is called twice for the same
    // point; a second one would be drawn and hit twice.
    for (int j = 0; j < list.count() && !shown; ++j) shown = FeatureAt(list, j)->IsFor(feature);
    if (shown) continue;
    DisplayFeature* display = line ? static_cast<DisplayFeature*>(new DisplayLine(static_cast<Line*>(feature)))
                                   : new DisplaySEL(static_cast<SurfaceElement*>(feature));
    for (int k = 0; k < n; ++k) display->AddMember(members[k]);
    list.add(display);
    const int visible = line ? IsLineVisible(static_cast<DisplayLine*>(display)) : (visibility & kShowElements);
    if (visible) RedrawFeature(display);
  }
}

// Takes the display out of its list and selection, adds its area and deletes it. Its member point
// displays must still exist, because the extent is read from them. The list shrinks by one, so
// loops that call this run from the back.
void DisplayList::DropFeatureDisplay(DisplayFeature* display, VOrdCollect& list, VRectangle& area) {
  list.removeSame(display);
  SelectionListOf(display)->removeSame(display);
  area = area.unionWith(ExtentOf(display));
  if (lastFeatureHit == display) lastFeatureHit = nullptr;
  delete display;
}

// Detaches a point display from all the point lists but leaves the deletion to the caller, because
// feature displays that have it as a member may still need its position for their own extents.
void DisplayList::DropPointDisplay(DisplayPoint* display, VRectangle& area) {
  pointDisplays.removeSame(display);
  selectedPoints.removeSame(display);
  area = area.unionWith(display->GetExtent(idFont));
  if (display->IsDragging()) {
    // The area of the drag line is read before the drag ends, so that the line is wiped from the
    // window too.
    area = area.unionWith(display->GetDragLineArea());
    display->EndDrag(nullptr);
  }
  draggedPoints.removeSame(display);
  if (lastPointHit == display) lastPointHit = nullptr;
}

// Returns the area to repaint and does not invalidate it. The lines and surface elements through
// the mark go with it, since they cannot be drawn without one of their members. Empty when the
// mark has no display.
VRectangle DisplayList::RemoveMarkDisplay(MarkedPoint* mark) {
  VRectangle area;
  DisplayMarkedPoint* display = nullptr;
  for (int i = 0; i < pointDisplays.count() && !display; ++i) {
    auto* candidate = dynamic_cast<DisplayMarkedPoint*>(PointAt(pointDisplays, i));
    if (candidate && candidate->IsFor(mark)) display = candidate;
  }
  if (!display) return area;
  DropPointDisplay(display, area);
  for (VOrdCollect* list : {&lineDisplays, &elementDisplays})
    for (int i = list->count() - 1; i >= 0; --i)
      if (FeatureAt(*list, i)->HasMember(display)) DropFeatureDisplay(FeatureAt(*list, i), *list, area);
  // Deleted last: the loop above still compares members with it and reads its position through the
  // feature extents.
  delete display;
  return area;
}

VRectangle DisplayList::RemovePointDisplay(PhotoPoint* point) {
  VRectangle area;
  DisplayPoint* display = FindPointDisplay(point);
  if (!display) return area;
  DropPointDisplay(display, area);
  // A cylinder display must not keep a member that is gone.
  for (int i = 0; i < cylinderDisplays.count(); ++i) FeatureAt(cylinderDisplays, i)->GetMemberPoints()->removeSame(display);
  delete display;
  return area;
}

// Deletes the point displays made for this cylinder, which are in pointDisplays as well and so are
// detached from there first.
void DisplayList::RemoveCylinderPointDisplays(DisplayCylinder* display, VRectangle& area) {
  VOrdCollect* members = display->GetMemberPoints();
  for (int i = 0; i < members->count(); ++i) {
    DisplayPoint* member = PointAt(*members, i);
    DropPointDisplay(member, area);
    delete member;
  }
  // Forgets the pointers, which now refer to deleted displays.
  members->reset();
}

VRectangle DisplayList::RemoveFeatureDisplay(Feature* feature) {
  VRectangle area;
  if (!feature) return area;
  VOrdCollect* list = DisplayListOf(feature);
  if (!list) ReportAssertion("removeUnknownFeature", "Dsplylst", __LINE__);
  DisplayFeature* display = nullptr;
  for (int i = 0; i < list->count() && !display; ++i)
    if (FeatureAt(*list, i)->IsFor(feature)) display = FeatureAt(*list, i);
  if (!display) return area;
  // Measured now, while the members still exist; for a cylinder they are deleted in the next step.
  area = ExtentOf(display);
  if (list == &cylinderDisplays) RemoveCylinderPointDisplays(static_cast<DisplayCylinder*>(display), area);
  DropFeatureDisplay(display, *list, area);
  return area;
}

// Brings one feature's display in line with the marks on this photograph. If a line has lost one
// of its marks, its display is removed and the area returned; if both marks are there and no
// display is, one is added. An added display invalidates itself, so the returned area is empty
// then.
VRectangle DisplayList::UpdateFeatureDisplay(Feature* feature) {
  VRectangle area;
  if (!feature) return area;
  bool canShow = false;
  if (feature->isA(CylinderCls)) {
    if (!photograph) ReportAssertion("photograph", "Dsplylst", __LINE__);
    canShow = photograph->FindCylinderMark(static_cast<Cylinder*>(feature)) != nullptr;
  } else if (feature->isA(LineCls) || feature->isA(SurfaceElementCls)) {
    const int n = feature->isA(LineCls) ? 2 : 3;
    canShow = true;
    for (int k = 0; k < n && canShow; ++k) canShow = FindMarkDisplay(feature->GetPoint(k)) != nullptr;
  } else {
    return area;
  }
  DisplayFeature* display = FindFeatureDisplay(feature);
  if (!canShow && display)
    area = RemoveFeatureDisplay(feature);
  else if (canShow && !display)
    AddFeatureDisplay(feature);
  return area;
}

// To be called after the mark has got its new object point. If it went from P to Q, the line P-R
// is dropped, as its model does not contain Q, and the line Q-R is added if R is marked here. The
// returned area covers the mark and the dropped features; added ones invalidate themselves.
VRectangle DisplayList::MarkReassigned(MarkedPoint* mark) {
  VRectangle area;
  if (!mark) return area;
  ObjectPoint* point = mark->GetObjectPoint();
  AddFeaturesOfObjectPoint(point);
  DisplayPoint* display = FindPointDisplay(mark);
  if (!display) return area;
  area = display->GetExtent(idFont);
  for (VOrdCollect* list : {&lineDisplays, &elementDisplays})
    for (int i = list->count() - 1; i >= 0; --i) {
      DisplayFeature* feature = FeatureAt(*list, i);
      int index = 0;
      if (feature->HasMember(display) && !(feature->GetModel() && feature->GetModel()->FindIndex(point, &index)))
        DropFeatureDisplay(feature, *list, area);
    }
  return area;
}

// Only refreshes a cylinder that has both a mark and a display here. Making or removing the
// display is left to UpdateFeatureDisplay.
void DisplayList::UpdateCylinderDisplay(Cylinder* cylinder) {
  if (!photograph) ReportAssertion("photograph", "Dsplylst", __LINE__);
  CylinderMark* mark = photograph->FindCylinderMark(cylinder);
  auto* display = static_cast<DisplayCylinder*>(FindFeatureDisplay(cylinder));
  if (!mark || !display) return;
  display->SyncMembers(mark, this);
  RedrawFeature(display);
}

// Invalidates the old place, takes the new position from the model and then invalidates the new
// place. Both areas include the features through the point, because their extents follow it.
// Nothing happens, not even the refresh, for a hidden display or while the port is open.
void DisplayList::MovePointDisplay(PhotoPoint* point) {
  DisplayPoint* display = FindPointDisplay(point);
  if (!display || !display->IsShown() || portOpen) return;
  VRectangle area = display->GetExtent(idFont);
  VOrdCollect moved;
  const auto collect = [&](const VOrdCollect& list) {
    for (int i = 0; i < list.count(); ++i)
      if (FeatureAt(list, i)->HasMember(display)) moved.add(list.idAt(i));
  };
  if (IsMarkDisplay(display)) {
    collect(lineDisplays);
    collect(elementDisplays);
  } else if (IsCylinderPointDisplay(display)) {
    collect(cylinderDisplays);
  }
  for (int i = 0; i < moved.count(); ++i) {
    // Hidden during the first invalidation, so a window that paints at once does not draw the
    // features again at the old position.
    FeatureAt(moved, i)->SetShown(0);
    area = area.unionWith(ExtentOf(FeatureAt(moved, i)));
  }
  Invalidate(area);
  // The old extents must have been collected by now, as this changes the position they are
  // computed from.
  display->RefreshFromModel();
  area = display->GetExtent(idFont);
  // The features through the mark are drawn again where they now run.
  for (int i = 0; i < moved.count(); ++i) {
    FeatureAt(moved, i)->SetShown(1);
    area = area.unionWith(ExtentOf(FeatureAt(moved, i)));
  }
  Invalidate(area);
}

// Hides or shows a point together with the features that have it as a member. When hiding, the
// features' extents are gathered for one invalidation; when showing, RedrawPointAndFeatures
// invalidates them one by one and leaves out the point if its kind is not visible.
void DisplayList::SetPointShown(PhotoPoint* point, int shown) {
  DisplayPoint* display = FindPointDisplay(point);
  if (!display) return;
  display->SetShown(shown);
  display->RefreshFromModel();
  if (portOpen) return;
  VRectangle area = display->GetExtent(idFont);
  const auto apply = [&](const VOrdCollect& list) {
    for (int i = 0; i < list.count(); ++i) {
      DisplayFeature* feature = FeatureAt(list, i);
      if (!feature->HasMember(display)) continue;
      feature->SetShown(shown);
      if (!shown) area = area.unionWith(ExtentOf(feature));
    }
  };
  if (IsMarkDisplay(display)) {
    apply(lineDisplays);
    apply(elementDisplays);
  } else if (IsCylinderPointDisplay(display)) {
    apply(cylinderDisplays);
  }
  if (shown)
    RedrawPointAndFeatures(display);
  else
    Invalidate(area);
}

void DisplayList::InvalidateMarkOfObjectPoint(ObjectPoint* point) {
  DisplayMarkedPoint* display = FindMarkDisplay(point);
  if (display && !portOpen) Invalidate(display->GetExtent(idFont));
}

// Reads all point positions anew, for instance after the mapping behind the position callback has
// changed. Features need no step of their own, as they read their members. The wait cursor lasts
// until the method returns.
void DisplayList::RefreshPositions() {
  WaitCursor busy;
  for (int i = 0; i < pointDisplays.count(); ++i) PointAt(pointDisplays, i)->RefreshFromModel();
}

DisplayPoint* DisplayList::FindPointDisplay(const PhotoPoint* point) const {
  for (int i = 0; i < pointDisplays.count(); ++i)
    if (PointAt(pointDisplays, i)->IsFor(point)) return PointAt(pointDisplays, i);
  return nullptr;
}

// Finds a mark through the object point it is assigned to, whereas FindPointDisplay goes by the
// mark itself. The first match wins, and a null point gives null, so unassigned marks are not
// matched by accident.
DisplayMarkedPoint* DisplayList::FindMarkDisplay(const ObjectPoint* point) const {
  if (!point) return nullptr;
  for (int i = 0; i < pointDisplays.count(); ++i) {
    auto* display = dynamic_cast<DisplayMarkedPoint*>(PointAt(pointDisplays, i));
    if (display && display->IsForObjectPoint(point)) return display;
  }
  return nullptr;
}

DisplayFeature* DisplayList::FindFeatureDisplay(const Feature* feature) const {
  if (!feature) return nullptr;
  for (const VOrdCollect* list : {&lineDisplays, &elementDisplays, &cylinderDisplays})
    for (int i = 0; i < list->count(); ++i)
      if (FeatureAt(*list, i)->IsFor(feature)) return FeatureAt(*list, i);
  return nullptr;
}

// Covers the point displays with at least one of the bits set; features are not looked at. Empty
// when there are none.
VRectangle DisplayList::GetStateExtent(int bits) const {
  VRectangle area;
  for (int i = 0; i < pointDisplays.count(); ++i)
    if (PointAt(pointDisplays, i)->TestState(bits)) area = area.unionWith(PointAt(pointDisplays, i)->GetExtent(idFont));
  return area;
}

// Adds to the area passed in and does not clear it, so one rectangle can collect several lists in
// turn.
void DisplayList::UnionMemberFeatureExtents(const VOrdCollect& displays, const DisplayPoint* point,
                                            VRectangle& area) const {
  for (int i = 0; i < displays.count(); ++i)
    if (FeatureAt(displays, i)->HasMember(point)) area = area.unionWith(ExtentOf(FeatureAt(displays, i)));
}

// ---------------------------------------------------------------- dragging

void DisplayList::StartDrag(PhotoPoint* point) {
  DisplayPoint* display = FindPointDisplay(point);
  if (!display) return;
  display->StartDrag();
  // Starting a drag again on the same point must not list it twice.
  if (!draggedPoints.containsSame(display)) draggedPoints.add(display);
}

// Moves every dragged point to the same window point. The drag line's area is taken before and
// after the move, so the old line is wiped and the new one drawn in one repaint. Ignored while the
// port is open.
void DisplayList::DragTo(const Point2DDouble& point) {
  if (portOpen) return;
  VRectangle area;
  for (int i = 0; i < draggedPoints.count(); ++i) {
    DisplayPoint* display = PointAt(draggedPoints, i);
    if (!display->IsDragging()) continue;
    area = area.unionWith(display->GetDragLineArea());
    display->DragTo(point, nullptr);
    area = area.unionWith(display->GetDragLineArea());
  }
  Invalidate(area);
}

// The areas are collected before each drag ends, and the list is emptied only afterwards. If the
// port is open nothing is ended and the drags go on.
void DisplayList::EndDrags() {
  if (portOpen) return;
  VRectangle area;
  for (int i = 0; i < draggedPoints.count(); ++i) {
    DisplayPoint* display = PointAt(draggedPoints, i);
    if (!display->IsDragging()) continue;
    area = area.unionWith(display->GetDragLineArea());
    display->EndDrag(nullptr);
  }
  draggedPoints.reset();
  Invalidate(area);
}

void DisplayList::EraseDragLines(QPainter& painter) {
  if (!draggedPoints.count() || portOpen) return;
  for (int i = 0; i < draggedPoints.count(); ++i) {
    DisplayPoint* display = PointAt(draggedPoints, i);
    // Only erases on the given painter; the points stay in the list and are still being dragged.
    if (display->IsDragging()) display->EraseDragLine(painter);
  }
}

// Takes several bits at once and leaves the others alone: switching bit 2 off in a visibility of 6
// gives 4. It does not repaint, and displays that become hidden keep their selection.
void DisplayList::SetVisibilityBit(int bits, int on) {
  if (on)
    visibility |= bits;
  else
    visibility &= ~bits;
}
