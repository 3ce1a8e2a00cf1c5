#pragma once

#include "Tarquil/views/StatusContents.h"

class FiducialPoint;

// Status contents of a fiducial mark: its fiducial's name and its image position.
class FiducialPointStatusBar : public StatusContents {
  VCLASS_DECLARE(FiducialPointStatusBar);

 public:
  FiducialPointStatusBar() = default;  // no mark
  // Watches the mark (not owned).
  explicit FiducialPointStatusBar(FiducialPoint* mark);

  // Shows another mark: rebuilds and watches it. The caller repaints the bar.
  void SetFiducialPoint(FiducialPoint* mark);
  FiducialPoint* GetFiducialPoint() const { return fiducialPoint; }

  // String 822 with the fiducial's name and the mark's x and y; string 1014 with x
  // and y for a mark without fiducial. Without a mark, a fatal assertion.
  void BuildContents() override;

 private:
  FiducialPoint* fiducialPoint = nullptr;
};
VCLASS_EXTERN(FiducialPointStatusBar);
