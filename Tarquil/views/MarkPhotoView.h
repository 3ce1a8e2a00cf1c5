#pragma once

// The photograph view in which the user marks. On the photo view's window, zoom, pan
// and mouse dispatch it gives each tool mode (MarkingTools) its meaning, keeps the
// display list of the marks and features drawn over the photograph in step with the
// model, and hands every model change to the point manager. One lives in each
// photograph window.
//
//   auto* view = new MarkPhotoView(photo, project, window, 0, 1, 0x1C7, 1);
//   view->SetPointManager(pointManager);
//   pointManager->ActivePV(view->GetMarkingWindow());   // when its window is activated
//   view->SetToolMode(MarkingTools::kMarkPoint);
//
// Coordinates: window positions are pixels of the image view (the view's top-left
// corner); logical positions are pixels of the full-resolution photograph, also while
// a reduced image is shown. Marks are made at logical positions.
//
// The point manager and the reference managers reach the view through its
// MarkingWindow (GetMarkingWindow), since a marking view's Deactivated answers an int.

#include <functional>
#include <memory>

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/views/PhotoView.h"
#include "platform/classlib/VOrdCollect.h"

class BoxLasso;
class Cylinder;
class CylinderStatusBar;
class DisplayList;
class Epipolar;
class EpipolarLine;
class Feature;
class Fiducial;
class FiducialPoint;
class FiducialPointStatusBar;
class GeomPoint;
class ImageGraphicView;
class MarkedPoint;
class MarkedPointStatusBar;
class MarkingWindow;
class ObjectPoint;
class PhotoPoint;
class PointManager;
class Project;
class QTimer;
class Registration;
class SurfaceDrawView;

class MarkPhotoView : public PhotoView {
  VCLASS_DECLARE(MarkPhotoView);

 public:
  static constexpr int kTrackingMs = 500;
  // The fiducial-move callbacks (and the window's delete callbacks handed on as them).
  using MoveCallback = std::function<void()>;

  MarkPhotoView();
  // The view filling parent on the photograph of the project (neither owned). The
  // visibility word and residual factor go to the display list. Without a readable
  // image the view stays disabled and not ready; message 404 and a FileException come
  // from an image without size.
  MarkPhotoView(Photograph* photograph, Project* project, QWidget* parent, int style, int lowResFirst,
                unsigned visibility, int residualFactor);
  // The view on a photograph of its own that takes over image (the photo view's frame
  // of 0.8 of parent's width and no height), built at full resolution.
  MarkPhotoView(Image* image, Project* project, QWidget* parent, int style);
  ~MarkPhotoView() override;

  // --- the photo view's operations ---
  void SetOption(int flag) override;
  void ShowReferenceCursor() override;
  void EndPan() override;
  void RightButtonDown() override;
  void MouseDrag(int x, int y, int down) override;
  void ShowModeCursor(int inside) override;
  void MouseButton(int x, int y, int down) override;
  void ToolClick(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint,
                 const Point2DDouble& imagePoint) override;
  void BuildImageView(int lowResFirst) override;
  int SelectionState() override;
  int Deactivated() override;
  void ClearSelection() override;
  void SelectAll() override;
  void DeleteSelection() override;
  int Activated() override;
  int PhotographChanged(VObject* sender, RegisteredChange* hint) override;
  void SetToolMode(int mode) override;
  // Drops the selection box before the image view is rebuilt.
  void SwapToFullResolution() override;

  // --- wiring ---
  void SetPointManager(PointManager* manager) { pointManager = manager; }
  PointManager* GetPointManager() const { return pointManager; }
  Project* GetProject() const { return project; }
  // Shows another photograph in this view.
  void SetPhotograph(Photograph* photograph, Project* project);
  void SetFiducialMoveCallbacks(MoveCallback start, MoveCallback end);
  // The view as the point manager and the reference managers see it.
  MarkingWindow* GetMarkingWindow() const;
  // The view as the surface draw manager sees it.
  SurfaceDrawView* GetSurfaceDrawView() const;
  static MarkPhotoView* FromMarkingWindow(MarkingWindow* window);
  DisplayList* GetDisplayList() const { return displayList.get(); }
  ImageGraphicView* GetGraphicView() const;

  // --- model side ---
  void BuildDisplayList();
  void WatchPhotograph();
  // Draws every display that needs it.
  void DrawDisplayList();
  void RedrawImage();
  void RedrawFeature(Feature* feature);
  void SetPointState(ObjectPoint* point, int bits);
  void SetPointState(PhotoPoint* point, int bits);
  void ClearPointState(ObjectPoint* point, int bits);
  void ClearPointState(PhotoPoint* point, int bits);
  void ClearStateAll(int bits);
  void SetCylinderState(Cylinder* cylinder, int bits);
  void ClearCylinderState(Cylinder* cylinder, int bits);
  // Scrolls the displays with the bits into view.
  void ShowState(int bits);

  // Selection queries: new collections the caller deletes (not their contents).
  VOrdCollect* GetSelectedObjectPoints(int withFeaturePoints);
  VOrdCollect* GetSelectedPoints();
  VOrdCollect* GetSelectedEpipolarPoints();
  VOrdCollect* GetSelectedSurfacePoints();
  VOrdCollect* GetSelectedCylinders();
  VOrdCollect* GetSelectedFeatures();
  int IsCylinderSelected();
  // This photograph's mark of the point, or null.
  MarkedPoint* GetMarkedPoint(ObjectPoint* point);
  // This photograph's mark of the control point with that control geometry, or null.
  MarkedPoint* FindControlMark(GeomPoint* control);

  void UnreferenceSelected();
  // 1 when the surface points that the removal takes along may go (asking the user).
  int ConfirmSurfacePointRemoval(VOrdCollect* features, VOrdCollect* marks, int checkUse);
  int RemoveDependentFeatures(MarkedPoint* mark);
  void RemoveCylinderMarks(VOrdCollect* features);

  // Forwards to the display list.
  void SetVisibilityBit(int bits, int on);
  void InvalidateMarkOfObjectPoint(ObjectPoint* point);
  void SetResidualFactor(int factor);
  int HasSelection();
  int SelectionHasMarks();
  int SelectionHasMarksOrFeatures();

  // --- rubber-band lines and the epipolar line ---
  // Rubber-band lines from the marks at the other ends of the point's lines; 1 when
  // any was started.
  int StartNeighbourLines(ObjectPoint* point);
  void ShowEpipolarLine(Photograph* source, Photograph* target, ObjectPoint* point);
  void DrawEpipolarLine();
  void ClearEpipolarLine();
  int IsCurveHelperOn();
  // The tracking timer's tick.
  void TrackingTimeout();

  // --- status contents ---
  void ShowStatus(PhotoPoint* point);
  void ShowCylinderStatus(Cylinder* cylinder);
  void ClearStatusContents();

  // --- state, for the window and tests ---
  int IsTracking() const { return tracking; }
  bool IsTrackingTimerActive() const;
  int IsEpipolarShown() const { return epipolarShown; }
  EpipolarLine* GetEpipolarLine() const { return epipolarLine.get(); }
  const Point2DDouble* GetPredictedPosition() const { return predictedPosition.get(); }
  const VOrdCollect& GetAnchors() const { return anchors; }
  int HasRubberLines() const { return rubberLines; }
  int IsMovingPoint() const { return movingPoint; }
  int IsMouseCaptured() const { return mouseCaptured; }
  BoxLasso* GetSelectionBox() const { return lasso.get(); }
  MarkedPointStatusBar* GetMarkedPointStatus() const { return markedPointStatus.get(); }
  CylinderStatusBar* GetCylinderStatus() const { return cylinderStatus.get(); }
  FiducialPointStatusBar* GetFiducialStatus() const { return fiducialStatus.get(); }
  int IsPointerOver() const;

 protected:
  ImageView* CreateImageView(const QRect& frame, Image* image) override;
  // Before the image view paints: its epipolar overlay is drawn only while the curve
  // helper is on, the pointer is over this view and the mode is a curve-helper mode.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Window;
  class SurfaceWindow;

  void Init();
  // Runs a click, drag or selection step: a memory exception releases the capture and
  // shows the low-memory report; a MathException from a conversion is dropped.
  void Guarded(const std::function<void()>& body);
  void Convert(const Point2DDouble& windowPoint, Point2DDouble& logical, Point2DDouble& image) const;
  void FollowPointer(const Point2DDouble& windowPoint);
  // The release steps of a button release; a drag without button (fromDrag) keeps a
  // zoom-area capture.
  void Release(int fromDrag = 0);

  // Tool steps.
  void BeginAction();
  void ClearSelectionState();
  PhotoPoint* HitTestMarks(const Point2DDouble& windowPoint, int request);
  Feature* HitTestFeatures(const Point2DDouble& windowPoint, int request);
  void SelectAt(const Point2DDouble& windowPoint, int request);
  PhotoPoint* MarkPoint(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint, int commitFirst);
  MarkedPoint* ClickedMark(MarkedPoint* mark, const Point2DDouble& logicalPoint, int commitFirst);
  MarkedPoint* CreateMark(const Point2DDouble& logicalPoint);
  void MarkLine(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint);
  void ReferenceCylinderAt(const Point2DDouble& windowPoint);
  void MarkFiducial(const Point2DDouble& windowPoint, const Point2DDouble& logicalPoint);
  // A mark of the fiducial measured near the click (the click where nothing is found).
  FiducialPoint* PlaceFiducialMark(const Point2DDouble& click, Fiducial* fiducial);
  void MakeSurfaceElement();
  void AddCylinderPoint(const Point2DDouble& logicalPoint);
  Point2DRandom MarkPosition(const Point2DDouble& logicalPoint) const;

  // Rubber-band lines.
  void StartRubberLine(PhotoPoint* anchor);
  void RestartAnchorLines();
  void ClearRubberLines();

  // Moving a mark.
  void StartMove();
  void MoveTo(const Point2DDouble& logicalPoint);
  void EndMove();
  void ApplySelectionBox();
  void EndAction();

  void Watch(Registration& registration);
  void Unwatch(Registration& registration);
  void InvalidateArea(const VRectangle& area);
  void ForgetEpipolarState();
  void ShowSelectionContents(VObject* contents, int show);
  // Withdraws and deletes the status contents that show the model (a mark, fiducial
  // mark or cylinder leaving the photograph or the project).
  void DropStatusOf(VObject* model);

  std::unique_ptr<Window> markingWindow;
  std::unique_ptr<SurfaceWindow> surfaceWindow;

  int tracking = 0;
  Point2DRandom epipolarPhotoPoint;
  std::unique_ptr<Point2DDouble> predictedPosition;
  int curveHelperShown = 0;
  Photograph* epipolarTarget = nullptr;
  Photograph* epipolarSource = nullptr;
  int epipolarShown = 0;
  std::unique_ptr<VOrdCollect> epipolarPoints;  // owns its points
  std::unique_ptr<EpipolarLine> epipolarLine;
  std::unique_ptr<Epipolar> epipolar;
  std::unique_ptr<QTimer> trackingTimer;
  std::unique_ptr<FiducialPointStatusBar> fiducialStatus;
  MoveCallback moveEndMethod;
  MoveCallback moveStartMethod;
  Point2DDouble pressPosition{-1.0, -1.0};
  VOrdCollect anchors;
  int rubberLines = 0;
  PointManager* pointManager = nullptr;
  int movingPoint = 0;
  int pendingMove = 0;
  std::unique_ptr<MarkedPointStatusBar> markedPointStatus;
  std::unique_ptr<CylinderStatusBar> cylinderStatus;
  std::unique_ptr<BoxLasso> lasso;
  Project* project = nullptr;
  std::unique_ptr<DisplayList> displayList;
};

VCLASS_EXTERN(MarkPhotoView);
