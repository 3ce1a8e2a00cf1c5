#pragma once

// The calibrator's change agent: the project's undo list plus a flag for changes of the
// current camera that are not in a camera file yet.

#include "Tarquil/framework/ChangeAgent.h"

class CameraChangeAgent : public ChangeAgent {
  VCLASS_DECLARE(CameraChangeAgent);

 public:
  // Also marks the agent modified.
  void SetCameraModified() {
    cameraModified = 1;
    SetModified();
  }
  // The agent's own modified flag stays.
  void ClearCameraModified() { cameraModified = 0; }
  int IsCameraModified() const { return cameraModified; }

 private:
  int cameraModified = 0;
};
VCLASS_EXTERN(CameraChangeAgent);
