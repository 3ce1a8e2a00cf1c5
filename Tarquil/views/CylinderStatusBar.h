#pragma once

#include "Tarquil/views/StatusContents.h"

class Cylinder;
class Project;

// Status contents of a cylinder: number, diameter, length, axis direction, viewing
// angle and the fit error as a percentage of the diameter with its quality word.
class CylinderStatusBar : public StatusContents {
  VCLASS_DECLARE(CylinderStatusBar);

 public:
  CylinderStatusBar() = default;  // no cylinder
  // Watches the cylinder; neither is owned.
  CylinderStatusBar(Cylinder* cylinder, Project* project);

  // Shows another cylinder: rebuilds and watches it. The caller repaints the bar.
  void SetCylinder(Cylinder* cylinder);
  Cylinder* GetCylinder() const { return cylinder; }

  // String 895; nothing (and not valid) without a cylinder.
  void BuildContents() override;

  // The string id of the quality word of a fit error in percent: 767 "good" below 1.5,
  // 766 "fair" below 7.5, else 765 "poor".
  static int QualityStringId(double errorPercent);

 private:
  Cylinder* cylinder = nullptr;
  Project* project = nullptr;
};
VCLASS_EXTERN(CylinderStatusBar);
