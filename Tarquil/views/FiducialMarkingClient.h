#pragma once

// What the point manager needs of an open fiducial marking dialog.

class Photograph;

class FiducialMarkingClient {
 public:
  virtual ~FiducialMarkingClient() = default;

  // The photograph of the window that became active.
  virtual void ActivePV(Photograph* photograph) = 0;
  // The marking action ended: move on to the next fiducial.
  virtual void SelectNextFiducial() = 0;
  // Another project (or none): the photograph and camera shown may be gone.
  virtual void ProjectChanged() = 0;
};
