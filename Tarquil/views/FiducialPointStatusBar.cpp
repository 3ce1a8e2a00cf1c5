#include "Tarquil/views/FiducialPointStatusBar.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"

VCLASS_DEFINE(FiducialPointStatusBar, StatusContents)

namespace {
constexpr int kStringFiducialStatus = 822;  // "%s Fiducial at: %.2f %.2f"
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
  Fiducial* fid = fiducialPoint->GetFiducial();
  CALIB3_ASSERT_IN(fid, "FIDSTATU");
  Point2DRandom p = fiducialPoint->GetPosition();
  AddEntry(FormatTextId(kStringFiducialStatus, fid->GetName().gets(), p.x().GetValue(), p.y().GetValue()),
           kTextX);
  valid = 1;
}
