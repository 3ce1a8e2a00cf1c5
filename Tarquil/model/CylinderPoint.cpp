/*
 * Makes a photo point report its moves to the mark it belongs to, which passes them on to the
 * cylinder for a refit. While updates are suspended, moves are stored without being reported, and
 * ResumeMarkUpdate then reports once for all of them. The consistency check only judges the point
 * and leaves its removal to the caller.
 */
#include "Tarquil/model/CylinderPoint.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/Photograph.h"
#include "platform/classlib/VString.h"

VCLASS_DEFINE(CylinderPoint, PhotoPoint)

CylinderPoint::CylinderPoint(const CylinderPoint& other) : PhotoPoint(other), cylinderMark(other.cylinderMark) {}

void CylinderPoint::SetPosition(const Point2DRandom& p) {
  // The position is stored first, so that a refit started by the next line reads the new one.
  PhotoPoint::SetPosition(p);
  if (cylinderMark && !updateSuspended) cylinderMark->PointMoved();
}

void CylinderPoint::ResumeMarkUpdate() {
  updateSuspended = 0;
  if (cylinderMark) cylinderMark->PointMoved();
}

int CylinderPoint::CheckConsistency(Project*, VOrdCollect* messages, int repair, int* deleteMe) {
  if (deleteMe) *deleteMe = 0;
  if (!VerifyClassCode("CylinderPoint", classCode, kClassCode, repair, messages)) {
    if (deleteMe) *deleteMe = 1;
    return 0;
  }
  if (!cylinderMark) {
    if (!repair) {
      if (messages) messages->add(new VString("e CylinderPoint has no associated CylinderMark"));
      return 0;
    }
    if (deleteMe) *deleteMe = 1;
    if (messages) messages->add(new VString(LoadText(1035).c_str()));
    return 1;
  }
  // A copied point carries the same mark pointer but sits in none of its slots, so it fails this
  // test until it is placed in one.
  CylinderPoint** slots = cylinderMark->GetPoints();
  for (int i = 0; i < 4; ++i)
    if (slots[i] == this) return 1;
  if (!repair) {
    if (messages) messages->add(new VString("e A CylinderPoint's CylinderMark does not refer back"));
    return 0;
  }
  if (deleteMe) *deleteMe = 1;
  if (messages) messages->add(new VString(LoadText(1036).c_str()));
  return 1;
}

void CylinderPoint::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putLong(static_cast<long>(classCode));
  a.putObject(cylinderMark, 0);
  PhotoPoint::putTo(a);
}

void CylinderPoint::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, CylinderPointCls, 1.0, 1.1);
  if (v >= 1.1) classCode = static_cast<std::uint32_t>(ModelArchive::ReadLong(a));
  cylinderMark = ModelArchive::Read<CylinderMark>(a);
  PhotoPoint::getFrom(a);
}
