/*
 * Archives a line as its own version number 1.0 followed by the whole GeomFeature record, read
 * back in that order.
 */
#include "Tarquil/model/GeomLine.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(GeomLine, GeomFeature)

GeomLine::~GeomLine() = default;

void GeomLine::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  GeomFeature::putTo(a);
}

void GeomLine::getFrom(VArchiver& a) {
  ReadArchiveVersion(a, GeomLineCls, 1.0, 1.0);
  GeomFeature::getFrom(a);
}
