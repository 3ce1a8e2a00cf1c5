/*
 * Archives, copies and compares a point feature that carries a name and a precision. In the record
 * the name follows the base part in versions above 1.0, and the precision comes last, from 1.2.
 */
#include "Tarquil/model/GeomPoint.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/ModelArchive.h"

VCLASS_DEFINE(GeomPoint, GeomFeature)

namespace {
int nameCounter = 1;  // "cp%d" names of unnamed points read from files, for the whole run
}

GeomPoint::GeomPoint() { colourCode = 0; }

GeomPoint::GeomPoint(Point3DDouble* point) { AddPoint(point); }

GeomPoint::GeomPoint(const GeomPoint& other) : GeomFeature(), precision(other.precision), name(other.name) {
  colourCode = other.colourCode;
  if (Point3DDouble* p = other.GetPoint()) AddPoint(new Point3DDouble(*p));
}

GeomPoint::~GeomPoint() = default;

bool GeomPoint::isEqual(const VObject* other) const {
  auto* g = dynamic_cast<const GeomPoint*>(other);
  // Compares addresses, not coordinates, so two features without a point are also equal.
  return g && g->GetPoint() == GetPoint();
}

void GeomPoint::putTo(VArchiver& a) const {
  a.putDouble(1.2);
  GeomFeature::putTo(a);
  a.putObject(&name, 0);
  a.putDouble(precision);
}

void GeomPoint::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, GeomPointCls, 1.0, 1.2);
  ReadArchiveVersion(a, GeomFeatureCls, 1.0, 1.0);
  ReadFeaturePart(a);
  if (v > 1.0) ModelArchive::ReadInto(a, name);
  precision = v >= 1.2 ? ModelArchive::ReadDouble(a) : 0.0;
  // Covers a stored empty name as well as a record without one; the counter advances only here.
  if (name.length() == 0) name = VString(FormatTextId(935, nameCounter++));
}
