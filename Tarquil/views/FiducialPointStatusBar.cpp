#include "Tarquil/views/FiducialPointStatusBar.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"

VCLASS_DEFINE(FiducialPointStatusBar, StatusContents)

namespace {
constexpr int kStringFiducialStatus = 822;  // "%s Fiducial at: %.2f %.2f"
constexpr int kStringUnassignedStatus = 1014;  // "Fiducial mark without a fiducial at: %.2f %.2f"
}

FiducialPointStatusBar::FiducialPointStatusBar(FiducialPoint* mark) : fiducialPoint(mark) {
  if (mark) Watch(mark->GetRegistration());
}

void FiducialPointStatusBar::SetFiducialPoint(FiducialPoint* mark) {
  fiducialPoint = mark;
  BuildContents();
  Watch(mark ? mark->GetRegistration() : nullptr);
}

void FiducialPointStatusBar::BuildContents() {
  ClearContents();
  CALIB3_ASSERT_IN(fiducialPoint, "FIDSTATU");
  // A camera with fewer fiducials can leave a mark without one.
  Fiducial* fid = fiducialPoint->GetFiducial();
  Point2DRandom p = fiducialPoint->GetPosition();
  if (fid)
    AddEntry(FormatTextId(kStringFiducialStatus, fid->GetName().gets(), p.x().GetValue(), p.y().GetValue()),
             kTextX);
  else
    AddEntry(FormatTextId(kStringUnassignedStatus, p.x().GetValue(), p.y().GetValue()), kTextX);
  valid = 1;
}
