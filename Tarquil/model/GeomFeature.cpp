/*
 * Keeps a colour code and a list of points, and stores both in an archive. The list is created by
 * the first added point, so index lookups and replacements treat a missing list like an empty one.
 * Reading runs from getFrom through ReadFeaturePart, which GeomPoint calls directly after reading
 * the versions itself.
 */
#include "Tarquil/model/GeomFeature.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/numerics/Extents.h"

VCLASS_DEFINE(GeomFeature, VObject)

GeomFeature::~GeomFeature() = default;

VObject* GeomFeature::AddPoint(Point3DDouble* point) {
  if (!points) points = std::make_unique<VOrdCollect>();
  return points->add(point);
}

Point3DDouble* GeomFeature::GetPoint(int index) const {
  if (!points || index < 0 || index >= points->count()) return nullptr;
  return static_cast<Point3DDouble*>(points->idAt(index));
}

void GeomFeature::ReplacePoint(int index, Point3DDouble* point) {
  if (!points || index < 0 || index >= points->count()) return;
  // The new point goes in at the index just vacated, so the other points keep their places.
  delete points->removeAt(index);
  points->insertAt(index, point);
}

Extents GeomFeature::GetExtents() const {
  Extents box;
  // With no points the loop is skipped and the box stays as constructed.
  for (int i = 0; i < GetNumberOfPoints(); ++i) box.Include(*GetPoint(i));
  return box;
}

void GeomFeature::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  a.putLong(colourCode);
  a.putObject(points.get(), 0);
}

void GeomFeature::ReadFeaturePart(VArchiver& a) {
  colourCode = static_cast<int>(ModelArchive::ReadLong(a));
  points.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
  ModelArchive::ElementsAre<Point3DDouble>(a, points.get());
  // A failed feature is freed without its points (a shape owns those): the ones this
  // read made and nobody claimed go with it.
  if (a.errorCode() != 0 && points) {
    for (int i = points->count() - 1; i >= 0; --i) ModelArchive::Discard(a, points->idAt(i));
    points->reset();
  }
}

void GeomFeature::getFrom(VArchiver& a) {
  ReadArchiveVersion(a, GeomFeatureCls, 1.0, 1.0);
  ReadFeaturePart(a);
}
