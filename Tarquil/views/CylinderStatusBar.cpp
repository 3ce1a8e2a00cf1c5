/*
 * Builds the status line of a cylinder from its axis, radius and fit residuals. End points pass
 * through the project's active transform, when there is one, and then through its units; the
 * diameter takes the transform's scale instead. A cylinder that is not fitted still gets a line,
 * with zeros and an empty quality word.
 */
#include "Tarquil/views/CylinderStatusBar.h"

#include <cmath>
#include <string>

#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/BasicAffine.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Units.h"

VCLASS_DEFINE(CylinderStatusBar, StatusContents)

namespace {
constexpr int kStringCylinderStatus = 895;
constexpr int kStringPoor = 765;
constexpr int kStringFair = 766;
constexpr int kStringGood = 767;
}  // namespace

CylinderStatusBar::CylinderStatusBar(Cylinder* c, Project* proj) : cylinder(c), project(proj) {
  // Only the watching starts here; no entry is made until BuildContents runs.
  if (c) Watch(&c->GetRegistration());
}

void CylinderStatusBar::SetCylinder(Cylinder* c) {
  cylinder = c;
  BuildContents();
  Watch(c ? &c->GetRegistration() : nullptr);
}

int CylinderStatusBar::QualityStringId(double errorPercent) {
  // The limits belong to the worse word: exactly 1.5 is fair and exactly 7.5 is poor.
  if (errorPercent < 1.5) return kStringGood;
  if (errorPercent < 7.5) return kStringFair;
  return kStringPoor;
}

void CylinderStatusBar::BuildContents() {
  ClearContents();
  if (!cylinder) return;

  std::string diameterText = "0.0";
  double length = 0, angle = 0, error = 0;
  double direction[3] = {0, 0, 0};
  std::string quality;
  int photoCount = 0;

  if (cylinder->IsFitted()) {
    Units units = project ? project->GetUnits() : Units();
    BasicAffine* transform = project ? project->GetActiveTransform() : nullptr;
    Point3DDouble ends[2];
    cylinder->GetAxisEndPoints(ends);
    // The second transformation can fail after the first has already changed ends[0], so both ends
    // are read afresh instead of pairing a transformed point with a raw one.
    if (transform && (!transform->TransformPoint(ends[0]) || !transform->TransformPoint(ends[1])))
      cylinder->GetAxisEndPoints(ends);
    const Point3DDouble axis = ends[1] - ends[0];
    const double v[3] = {units.ToUnit(axis.x()), units.ToUnit(axis.y()), units.ToUnit(axis.z())};
    length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // An axis of almost no length keeps the direction 0, 0, 0, which avoids dividing by nearly
    // zero.
    if (length >= 1e-10)
      for (int i = 0; i < 3; ++i) direction[i] = v[i] / length;

    double scale = 1;
    if (!transform || !transform->GetScale(scale)) scale = 1;
    const double diameter = 2 * *cylinder->GetRadius() * scale;
    diameterText = units.FormatLength(diameter).gets();

    int maxIndex = 0;
    double maxError = 0, rms = 0;
    cylinder->ComputeFitResiduals(&maxIndex, &maxError, &rms, &photoCount);
    // An rms of 0.02 at scale 1 on a diameter of 2 gives 1 percent, which is good. With a diameter
    // near zero the plain rms stands in for the percentage.
    error = diameter > 1e-10 ? rms * scale / diameter * 100 : rms;
    quality = LoadText(QualityStringId(error));
    angle = cylinder->GetMaxViewAngle();
  }

  AddEntry(FormatTextId(kStringCylinderStatus, cylinder->GetNumber(), diameterText.c_str(), length,
                        direction[0], direction[1], direction[2], angle, error, quality.c_str(), photoCount),
           kTextX);
  valid = 1;
}
