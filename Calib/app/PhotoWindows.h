#pragma once

// What the calibration main view needs of its photograph windows: the MDI children
// that show a photograph with its marking view, kept by the photo-view manager. The
// view reaches every window through this one object, so its commands and command
// states do not depend on how a window is built. With none installed the view has
// no photograph windows.

#include <memory>
#include <vector>

class CalibView;
class MarkingWindow;
class MarkingWindows;
class Photograph;
class Project;
class QMdiSubWindow;

class PhotoWindows {
 public:
  virtual ~PhotoWindows() = default;

  // The marking side of an MDI child that is a photograph window; null for any other.
  virtual MarkingWindow* Find(QMdiSubWindow* child) = 0;
  // The open windows as the point manager reaches them.
  virtual MarkingWindows* GetMarkingWindows() = 0;
  virtual void SetProject(Project* project) = 0;

  // A window on photo, maximised, for view and project; null when none could be made
  // ready. The view attaches it.
  virtual QMdiSubWindow* Open(Photograph* photo, CalibView* view, Project* project) = 0;
  // One window for each photograph, tiled, opened or brought up as the photo-view
  // manager does for several.
  virtual void OpenAll(const std::vector<Photograph*>& photos, CalibView* view, Project* project) = 0;
  // Connects the window's callbacks to the view (point manager, close, resize, change,
  // selection, fiducial moves) and adds it to the manager.
  virtual void Attach(QMdiSubWindow* child, CalibView* view) = 0;
  // The window is closing: it leaves the manager.
  virtual void Remove(QMdiSubWindow* child) = 0;
  // Whether the window's image is ready (a window that is not is closed on re-attach).
  virtual int IsImageReady(QMdiSubWindow* child) = 0;
  virtual void Activated(QMdiSubWindow* child) = 0;

  // Commands on one window.
  virtual int HasSelection(QMdiSubWindow* child) = 0;
  virtual void SelectAll(QMdiSubWindow* child) = 0;
  virtual void DeleteSelection(QMdiSubWindow* child) = 0;
  virtual void ZoomToFit(QMdiSubWindow* child) = 0;
  virtual void SuspendUpdates(QMdiSubWindow* child, int flag) = 0;
  // The image enhancement dialog on the window's photograph view, modally.
  virtual void EnhanceImage(QMdiSubWindow* child) = 0;
};

// Makes the photograph windows of a new main view; null until the photograph window
// classes are linked in (then the view has none).
using PhotoWindowsMaker = std::unique_ptr<PhotoWindows> (*)();
void SetPhotoWindowsMaker(PhotoWindowsMaker maker);
std::unique_ptr<PhotoWindows> MakePhotoWindows();
