#pragma once

// What a photograph window draws over its photograph: one display object for every
// mark on the photograph and for every line, surface element and cylinder of the
// project that can be shown on it. The list draws them, hit-tests them, keeps the
// selection and the rubber bands of dragged marks, and is told by its owner of every
// model change on the photograph, so that it can add, remove, move or redraw single
// displays without rebuilding.
//
// Wiring (the marking view, in this order):
//   DisplayList list(photo, project->GetFeatureCollection());
//   list.SetPositionCallback([view](Point2DDouble& p) { view->ImageToWindow(p); });
//   list.AttachWindow(imageWindow);   // a DisplayWindow, or a QWidget
//   list.BuildDisplayList();
// The window's paint, after drawing the photograph:
//   list.EraseDragLines(painter);     // the exclusive-or rubber bands
//   list.DrawDisplayList(painter);
// Every "redraw" of the list asks the window to repaint an area (Qt draws only in
// paint events); the paint then draws the displays there afresh.

#include <memory>

#include <QColor>
#include <QFont>

#include "Tarquil/views/SelectableObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VRectangle.h"

class Cylinder;
class DisplayCylinder;
class DisplayCylinderPoint;
class DisplayFeature;
class DisplayLine;
class DisplayMarkedPoint;
class DisplayPoint;
class DisplaySEL;
class Feature;
class FeatureCollection;
class FiducialPoint;
class MarkedPoint;
class ObjectPoint;
class PhotoPoint;
class Photograph;
class Point2DDouble;
class QPainter;
class QRegion;
class QWidget;
class CylinderPoint;

// The window a display list draws into.
class DisplayWindow {
 public:
  virtual ~DisplayWindow();
  // Repaint this area (window pixels) soon; the paint calls the list's drawing.
  virtual void InvalidateDisplayArea(const VRectangle& area) = 0;
};

// Visibility word: which kinds are drawn, selected in bulk and hit-tested.
enum DisplayVisibility {
  kShowMarks = 0x001,           // ordinary and epipolar marks
  kShowLines = 0x002,           // lines of kind 0
  kShowElements = 0x004,        // surface elements
  kShowIds = 0x008,             // point id labels
  kShowTags = 0x010,            // tag labels " T "
  kShowResiduals = 0x020,       // residual vectors
  kShowCylinders = 0x040,       // cylinders and their points
  kShowSurfaceMarks = 0x080,    // surface marks and lines of kind 1
  kShowFiducials = 0x100,       // fiducial marks
  kShowAll = 511,
};

// Request bits of HitTestPoints and HitTestFeatures: a kind is considered only when
// its request bit and its visibility bit are both set.
enum DisplayRequest {
  kHitOrdinaryMarks = 0x001,   // needs kShowMarks
  kHitEpipolarMarks = 0x002,   // needs kShowMarks
  kHitSurfaceMarks = 0x004,    // needs kShowSurfaceMarks
  kHitFiducials = 0x008,       // needs kShowFiducials
  kHitCylinderPoints = 0x010,  // needs kShowCylinders
  kHitElements = 0x020,        // needs kShowElements
  kHitLines = 0x040,           // lines of kind 0, needs kShowLines
  kHitKindOneLines = 0x080,    // needs kShowSurfaceMarks
  kHitCylinders = 0x100,       // needs kShowCylinders
};

class DisplayList : public VObject {
  VCLASS_DECLARE(DisplayList);

 public:
  DisplayList();
  DisplayList(Photograph* photograph, FeatureCollection* features);
  ~DisplayList() override;
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  // Construction and wiring.
  // Stores the callback and gives it to every existing point display (positions are
  // not refreshed).
  void SetPositionCallback(PositionCallback callback);
  // The window must be given (fatal assertion "win"). Makes the label font from
  // [General] "IdFont" ("X": the default font) and "IdFontSize" (8 points).
  void AttachWindow(DisplayWindow* window);
  // The same for a widget: repaints go to QWidget::update.
  void AttachWindow(QWidget* widget);
  // Rebuilds every display from the photograph (fatal assertion "photograph") and the
  // features; a cancel of its progress passes on as UserTerminatedException.
  void BuildDisplayList();
  void SetSource(Photograph* photograph, FeatureCollection* features);

  // Drawing. DrawDisplayList is the full redraw of the window's paint (the painter is
  // clipped to the area being painted); the others ask the window to repaint what
  // changed. Each does nothing while a drawing is in progress.
  void DrawDisplayList(QPainter& painter);
  void RedrawChanged();
  void RedrawPoint(DisplayPoint* display);
  void RedrawFeature(DisplayFeature* display);
  void RedrawPointAndFeatures(DisplayPoint* display);

  // Hit testing and selection.
  PhotoPoint* HitTestPoints(const Point2DDouble& point, int request);
  Feature* HitTestFeatures(const Point2DDouble& point, int request);
  DisplayFeature* HitTestLinesAndElements(const Point2DDouble& point, int request);
  void ToggleHitPoint(PhotoPoint* point);
  void ToggleHitFeature(Feature* feature);
  int TogglePointsInRegion(const QRegion& region);
  int ToggleFeaturesInRegion(const QRegion& region);
  void SelectAll();
  void ClearSelection();
  void ClearStateBits(int bits);
  void SetMarkStateBits(ObjectPoint* point, int bits);
  void ClearMarkStateBits(ObjectPoint* point, int bits);
  int SetCylinderStateBits(Cylinder* cylinder, int bits);
  int ClearCylinderStateBits(Cylinder* cylinder, int bits);
  int HasSelection() const;
  int SelectionHasMarksOrFeatures() const;
  int SelectionHasMarks() const;
  // New collections of models, owned by the caller (not their elements), in
  // selection order.
  VOrdCollect* GetSelectedPointModels() const;
  VOrdCollect* GetSelectedMarks() const;
  VOrdCollect* GetSelectedOrdinaryMarks() const;
  VOrdCollect* GetSelectedEpipolarMarks() const;
  VOrdCollect* GetSelectedSurfaceMarks() const;
  VOrdCollect* GetSelectedFiducialMarks() const;
  VOrdCollect* GetSelectedFeatures() const;  // lines, then surface elements, then cylinders

  // Keeping up with the model (the owner calls these after changing it). The areas
  // returned are what the caller must repaint (empty when nothing changed).
  void AddMarkDisplay(MarkedPoint* mark);
  void AddFiducialDisplay(FiducialPoint* mark);
  void AddFeatureDisplay(Feature* feature);
  void AddFeaturesOfObjectPoint(ObjectPoint* point);
  VRectangle RemoveMarkDisplay(MarkedPoint* mark);
  VRectangle RemovePointDisplay(PhotoPoint* point);
  VRectangle RemoveFeatureDisplay(Feature* feature);
  VRectangle UpdateFeatureDisplay(Feature* feature);
  VRectangle MarkReassigned(MarkedPoint* mark);
  void UpdateCylinderDisplay(Cylinder* cylinder);
  void MovePointDisplay(PhotoPoint* point);
  void SetPointShown(PhotoPoint* point, int shown);
  void InvalidateMarkOfObjectPoint(ObjectPoint* point);
  // Every point display re-reads its position (after a zoom or scroll); draws nothing.
  void RefreshPositions();
  DisplayPoint* FindPointDisplay(const PhotoPoint* point) const;
  DisplayMarkedPoint* FindMarkDisplay(const ObjectPoint* point) const;
  DisplayFeature* FindFeatureDisplay(const Feature* feature) const;
  VRectangle GetStateExtent(int bits) const;
  void UnionMemberFeatureExtents(const VOrdCollect& displays, const DisplayPoint* point, VRectangle& area) const;
  // A cylinder-point display for the point, set up and appended to the point displays.
  DisplayCylinderPoint* MakeCylinderPointDisplay(CylinderPoint* point);

  // Dragging marks: rubber bands from each dragged mark to the pointer.
  void StartDrag(PhotoPoint* point);
  void DragTo(const Point2DDouble& point);
  void EndDrags();
  // Draws the rubber bands (exclusive-or) into the window's paint.
  void EraseDragLines(QPainter& painter);

  // Options; none draws, the caller refreshes the window.
  void SetVisibility(int word) { visibility = word; }
  void SetVisibilityBit(int bits, int on);
  int GetVisibility() const { return visibility; }
  void SetResidualFactor(int factor) { residualFactor = factor; }
  int GetResidualFactor() const { return residualFactor; }
  int IsPointVisible(const DisplayPoint* display) const;

  // What the list holds, for its owner and tests.
  const VOrdCollect& GetPointDisplays() const { return pointDisplays; }
  const VOrdCollect& GetLineDisplays() const { return lineDisplays; }
  const VOrdCollect& GetElementDisplays() const { return elementDisplays; }
  const VOrdCollect& GetCylinderDisplays() const { return cylinderDisplays; }
  const VOrdCollect& GetSelectedPoints() const { return selectedPoints; }
  const VOrdCollect& GetSelectedLines() const { return selectedLines; }
  const VOrdCollect& GetSelectedElements() const { return selectedElements; }
  const VOrdCollect& GetSelectedCylinders() const { return selectedCylinders; }
  DisplayPoint* GetLastPointHit() const { return lastPointHit; }
  DisplayFeature* GetLastFeatureHit() const { return lastFeatureHit; }
  Photograph* GetPhotograph() const { return photograph; }
  const QFont& GetIdFont() const { return idFont; }

 private:
  int OpenPort();
  void ClosePort() { portOpen = 0; }
  void Invalidate(const VRectangle& area) const;
  void SetUpPointDisplay(DisplayPoint* display);
  DisplayFeature* CreateFeatureDisplay(Feature* feature);
  void SetPointOptions(DisplayPoint* display) const;
  // Takes the display out of its lists, unites its extent into the area, deletes it.
  void DropFeatureDisplay(DisplayFeature* display, VOrdCollect& list, VRectangle& area);
  // Takes the display out of the point, selection and drag lists (not deleted).
  void DropPointDisplay(DisplayPoint* display, VRectangle& area);
  void DeletePointDisplays();
  void DeleteFeatureDisplays();
  void EmptySelections();
  void RemoveCylinderPointDisplays(DisplayCylinder* display, VRectangle& area);
  VOrdCollect* SelectionListOf(const DisplayFeature* display);
  VOrdCollect* DisplayListOf(const Feature* feature);
  void ToggleInList(DisplayPoint* display);
  void ToggleFeatureInList(DisplayFeature* display, VOrdCollect& list);
  int IsLineVisible(const DisplayLine* display) const;

  VOrdCollect cylinderDisplays;  // owned
  int residualFactor = 1;
  QFont idFont;
  int portOpen = 0;
  VOrdCollect selectedCylinders;
  VOrdCollect selectedElements;
  VOrdCollect selectedLines;
  VOrdCollect selectedPoints;
  VOrdCollect draggedPoints;
  int visibility = kShowAll;
  DisplayFeature* lastFeatureHit = nullptr;
  DisplayWindow* window = nullptr;
  std::unique_ptr<DisplayWindow> ownedWindow;  // the adapter of a widget
  DisplayPoint* lastPointHit = nullptr;
  PositionCallback positionCallback;
  FeatureCollection* features = nullptr;
  Photograph* photograph = nullptr;
  VOrdCollect elementDisplays;  // owned
  VOrdCollect pointDisplays;    // owned
  VOrdCollect lineDisplays;     // owned
};
VCLASS_EXTERN(DisplayList);
