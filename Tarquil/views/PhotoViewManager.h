#pragma once

// The open photograph windows, one per photograph: opens and activates them, lays out
// several at once in a grid, closes the window of a photograph that leaves the project,
// and passes display settings and selection queries to all of them. The main view owns
// one; the point manager reaches the marking views through it (MarkingWindows).
//
//   PhotoViewManager views;
//   views.SetProject(project);
//   MdiPhotoView* w = views.OpenPhotoView(nullptr, photo, mainWindow, project, 0, 1);
//   // the main view calls AddView / RemoveView when a window opens and closes
//   views.SetVisibility(kShowIds, 1);
//
// The manager does not own the windows.

#include <functional>
#include <memory>
#include <vector>

#include <QMetaObject>

#include "Tarquil/views/MarkingWindows.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"

class Feature;
class MarkPhotoView;
class MdiPhotoView;
class ObjectPoint;
class Photograph;
class Progress;
class Project;
class QMdiArea;
class QRect;
class QWidget;
class RegisteredChange;
class RegisteredObject;

class PhotoViewManager : public VObject, public MarkingWindows {
  VCLASS_DECLARE(PhotoViewManager);

 public:
  static constexpr unsigned kDefaultVisibility = 0x1C7;
  static constexpr int kStringOpenPhotos = 395;

  // Makes the window of a photograph (the photo-view manager's seam for tests and for
  // the window's construction): frame may be null for the default placement.
  using WindowFactory = std::function<MdiPhotoView*(const QRect* frame, Photograph* photograph, QWidget* parent,
                                                    Project* project, int style, int lowRes, unsigned visibility,
                                                    int residualFactor)>;

  PhotoViewManager();
  PhotoViewManager(const PhotoViewManager&) = delete;
  PhotoViewManager& operator=(const PhotoViewManager&) = delete;
  ~PhotoViewManager() override;

  // --- the windows ---
  // Appends the window unless it is there already.
  void AddView(MdiPhotoView* view);
  void RemoveView(MdiPhotoView* view);
  const std::vector<MdiPhotoView*>& GetViews() const { return views; }
  // The first window showing the photograph, or null.
  MdiPhotoView* FindView(Photograph* photograph);
  // The marking view of a window, or null.
  static MarkPhotoView* MarkingViewOf(MdiPhotoView* window);

  // Opens the photograph's window in the parent main window (a QMainWindow with a
  // QMdiArea as central widget, or the QMdiArea itself). When it is open already, the
  // window is brought to the top (and shown at full resolution) and null returned; a
  // window whose image cannot be shown is destroyed and null returned.
  MdiPhotoView* OpenPhotoView(const QRect* frame, Photograph* photograph, QWidget* parent, Project* project, int style,
                              int lowRes);
  // Opens or arranges the windows of the photographs (a collection of Photograph) in a
  // grid over the MDI area; with tile set, open windows are moved into the grid too. A
  // photograph whose file cannot be read gets no window (its window showed the message).
  void OpenPhotoViews(VOrdCollect* photographs, QWidget* parent, Project* project, int lowRes, int tile);
  // The grid for n windows in an area of width x height pixels: perRow columns, each
  // window tileWidth x tileHeight.
  static void ComputeTileSize(int areaWidth, int areaHeight, int n, int& tileWidth, int& tileHeight, int& perRow);
  static void ComputeTileSize(QWidget* area, int n, int& tileWidth, int& tileHeight, int& perRow);
  // The MDI area of a main window (or the area itself), or null.
  static QMdiArea* MdiAreaOf(QWidget* parent);

  // Watches the project's photographs: the window of a removed photograph is deleted.
  void SetProject(Project* project);

  // --- broadcasts over the open windows ---
  void RedrawFeature(Feature* feature) override;
  void SetPointStateAll(ObjectPoint* point, int set, int bits);
  void ShowStateAll(int bits);
  void InvalidatePointMarks(ObjectPoint* point);
  // Sets or clears visibility bits in every view and in the word given to new views.
  void SetVisibility(unsigned bits, int on);
  void SetResidualDisplay(int factor, int on);
  // Performs method with value on every marking view when value differs from member,
  // then stores it in member.
  void SetViewOption(int value, int& member, const std::function<void(MarkPhotoView*, int)>& method);
  // Unions of the views' selections (new collections the caller deletes, not their
  // contents), in view order.
  VOrdCollect* SelectedPointsAllViews();
  VOrdCollect* SelectedObjectPointsAllViews(int withFeaturePoints);
  VOrdCollect* SelectedEpipolarPointsAllViews();
  VOrdCollect* SelectedSurfacePointsAllViews();

  unsigned GetVisibility() const { return visibility; }
  int GetResidualFactor() const { return residualFactor; }
  void SetWindowFactory(WindowFactory factory) { windowFactory = std::move(factory); }

  // --- MarkingWindows ---
  int CountWindows() override;
  MarkingWindow* GetWindow(int index) override;

 private:
  int PhotographsChanged(VObject* sender, RegisteredChange* hint);
  VOrdCollect* Union(const std::function<VOrdCollect*(MarkPhotoView*)>& query);
  MdiPhotoView* ViewAt(int index) const;

  std::unique_ptr<RegisteredObject> photoWatcher;
  int residualFactor = 1;
  unsigned visibility = kDefaultVisibility;
  std::unique_ptr<Progress> openProgress;
  std::vector<MdiPhotoView*> views;
  std::vector<QMetaObject::Connection> closeWatches;  // one per view
  WindowFactory windowFactory;
};

VCLASS_EXTERN(PhotoViewManager);
