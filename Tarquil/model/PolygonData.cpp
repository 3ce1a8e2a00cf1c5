/*
 * Keeps a polygon as a point list with features inside it, and derives its normal and a merged
 * point list from them. The merged list holds pointers to the stored points, not copies, which is
 * how OffsetAlongNormal moves them in place. Records of versions 1.0 to 1.2 can be read, and after
 * each read an inner list exists, even if empty.
 */
#include "Tarquil/model/PolygonData.h"

#include <cmath>

#include "Tarquil/framework/ArchiveVersion.h"
#include "platform/classlib/VArchiver.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"

VCLASS_DEFINE(PolygonData, GeomFeature)

PolygonData::PolygonData() : innerFeatures(std::make_unique<VOrdCollect>()) {}

PolygonData::~PolygonData() = default;

void PolygonData::AddInnerFeature(GeomFeature* feature) {
  if (!innerFeatures) innerFeatures = std::make_unique<VOrdCollect>();
  innerFeatures->add(feature);
}

Point3DDouble PolygonData::GetNormal() const {
  MODEL_ASSERT(points && points->count() > 2, "points && points->count() > 2");
  const Point3DDouble& p0 = *GetPoint(0);
  const Point3DDouble& p1 = *GetPoint(1);
  const Point3DDouble& p2 = *GetPoint(2);
  // The order of the points sets the side: (0,0,0), (1,0,0), (1,1,0) gives (0,0,1), so the points
  // run counter-clockwise seen from where the normal points.
  Point3DDouble n = (p1 - p2).cross(p1 - p0);
  const double length = std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
  if (length > 1e-10) n *= 1.0 / length;
  return n;
}

VOrdCollect* PolygonData::GetAllPoints() const {
  auto* all = new VOrdCollect;
  auto addNew = [all](Point3DDouble* p) {
    for (int i = 0; i < all->count(); ++i) {
      auto* q = static_cast<Point3DDouble*>(all->idAt(i));
      if (q->x() == p->x() && q->y() == p->y() && q->z() == p->z()) return;
    }
    all->add(p);
  };
  // Own points go in without a comparison, so a point listed twice stays twice.
  for (int i = 0; i < GetNumberOfPoints(); ++i) all->add(GetPoint(i));
  if (innerFeatures) {
    for (int f = 0; f < innerFeatures->count(); ++f) {
      auto* inner = static_cast<GeomFeature*>(innerFeatures->idAt(f));
      for (int i = 0; inner && i < inner->GetNumberOfPoints(); ++i) addNew(inner->GetPoint(i));
    }
  }
  return all;
}

void PolygonData::OffsetAlongNormal(const Point3DDouble& offset) {
  MODEL_ASSERT(points && points->count() > 2, "points->count() > 2");
  const Point3DDouble n = GetNormal();
  const bool x = std::fabs(n.x()) > 1e-10, y = std::fabs(n.y()) > 1e-10, z = std::fabs(n.z()) > 1e-10;
  int axis = 0;
  if (x && !y && !z) axis = 1;
  if (!x && y && !z) axis = 2;
  if (!x && !y && z) axis = 3;
  if (!axis) return;
  std::unique_ptr<VOrdCollect> all(GetAllPoints());
  // Only the component along the axis is used: with normal (0,0,1), an offset of (5,5,2) moves the
  // points by 2 in z.
  for (int i = 0; i < all->count(); ++i) static_cast<Point3DDouble*>(all->idAt(i))->element(axis) += offset.element(axis);
}

void PolygonData::putTo(VArchiver& a) const {
  a.putDouble(1.2);
  GeomFeature::putTo(a);
  a.putObject(innerFeatures.get(), 0);
}

void PolygonData::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, PolygonDataCls, 1.0, 1.2);
  if (v >= 1.2) {
    ReadArchiveVersion(a, GeomFeatureCls, 1.0, 1.0);
    ReadFeaturePart(a);
  } else {
    // Before 1.2 there is no GeomFeature part: a colour code, a number that is dropped, then the
    // points.
    colourCode = static_cast<int>(ModelArchive::ReadLong(a));
    ModelArchive::ReadLong(a);
    points.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
    ModelArchive::ElementsAre<Point3DDouble>(a, points.get());
  }
  if (v >= 1.1) {
    innerFeatures.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
    ModelArchive::ElementsAre<GeomFeature>(a, innerFeatures.get());
  }
  if (!innerFeatures) innerFeatures = std::make_unique<VOrdCollect>();
}
