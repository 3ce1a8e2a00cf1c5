/*
 * Measures a face's longest edge twice, between its corner positions in model units and between
 * the same corners' marks in photograph pixels, and offers the ratio as a scale for textures.
 */
#include "Tarquil/exchange/TexturedFacePhoto.h"

#include <cmath>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/Point3DRandom.h"

VCLASS_DEFINE(TexturedFacePhoto, VObject)

TexturedFacePhoto::TexturedFacePhoto(Photograph* p, SurfaceElement* f, int m) : mode(m), face(f), photo(p) {}

TexturedFacePhoto::~TexturedFacePhoto() = default;

void TexturedFacePhoto::ScoreFacePhoto() {
  if (!face || !photo) return;
  Point3DRandom corner[3];
  // Both lengths are left as they were unless the three corners have positions.
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = face->GetPoint(i);
    if (!op || !op->GetApproximation(corner[i])) return;
  }
  int longest = -1;
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    const Point3DRandom& a = corner[k];
    const Point3DRandom& b = corner[(k + 1) % 3];
    const double length = std::sqrt(std::pow(b.x().Value() - a.x().Value(), 2) +
                                    std::pow(b.y().Value() - a.y().Value(), 2) +
                                    std::pow(b.z().Value() - a.z().Value(), 2));
    // Strictly greater, so the first of equal edges wins. Edge k runs from corner k to corner (k +
    // 1) % 3, so k = 2 closes the triangle at corner 0.
    if (length > best) {
      best = length;
      longest = k;
    }
  }
  MarkedPoint* mp0 = face->GetPoint((longest + 1) % 3)->FindMarkedPoint(photo);
  MarkedPoint* mp1 = face->GetPoint(longest)->FindMarkedPoint(photo);
  CALIB3_ASSERT_TEXT(mp0 && mp1, "mp0 && mp1");
  modelEdgeLength = best;
  const Point2DRandom m0 = mp0->GetPosition(), m1 = mp1->GetPosition();
  photoEdgeLength = std::hypot(m0.x().Value() - m1.x().Value(), m0.y().Value() - m1.y().Value());
}

double TexturedFacePhoto::GetPixelsPerUnit() const {
  // Guards the division against an unscored or point-sized face; lengths 2 and 300 give 150.
  return modelEdgeLength > 1e-10 ? photoEdgeLength / modelEdgeLength : -1.0;
}
