#include "Tarquil/model/ModelArchive.h"

#include <memory>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/GeomFeature.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VString.h"

ObjectName* ModelArchive::ReadName(VArchiver& a, VString*& legacy, const VObject* holder) {
  legacy = nullptr;
  VObject* got = a.getObject(nullptr);
  if (!got || a.errorCode() != 0) return nullptr;
  if (auto* name = dynamic_cast<ObjectName*>(got)) return name;
  if (auto* text = dynamic_cast<VString*>(got)) {
    legacy = text;
    a.holdRead(holder, text);
    return nullptr;
  }
  Discard(a, got);
  Refuse(a);
  return nullptr;
}

long ModelArchive::ReadLong(VArchiver& a) {
  std::int32_t v = 0;
  a.getLong(v);
  return v;
}

double ModelArchive::ReadDouble(VArchiver& a) {
  double v = 0;
  a.getDouble(v);
  return v;
}

namespace {

// The live instances of each class that may be left over, in the order they are deleted:
// a photograph takes its marks along, features and marks go before the points they use,
// cameras, names and materials last. Each entry keeps the object and its address as its
// own class, for liveness tests after others were deleted.
struct Entry {
  VObject* object;
  const void* typed;
};

template <class T>
void Take(std::vector<Entry>& into, const VOrdCollect* list) {
  for (int i = 0; list && i < list->count(); ++i)
    into.push_back({list->idAt(i), static_cast<const T*>(list->idAt(i))});
}

std::vector<std::vector<Entry>> LiveModelObjects() {
  std::vector<std::vector<Entry>> out(10);
  VOrdCollect photos;
  Photograph::GetAllPhotographs(photos);
  Take<Photograph>(out[0], &photos);
  Take<MarkedPoint>(out[1], MarkedPoint::GetMembers().get());
  Take<CameraStation>(out[2], CameraStation::GetAllStations().get());
  Take<Feature>(out[3], Feature::GetMembers().get());
  Take<ObjectPoint>(out[4], ObjectPoint::GetMembers().get());
  Take<Camera>(out[5], Camera::GetAllCameras().get());
  Take<ObjectName>(out[6], ObjectName::GetAll().get());
  Take<Material>(out[7], Material::GetAll().get());
  // A fiducial's mark list may hold marks whose photograph never was reached, and a
  // camera that was never reached leaves its fiducials.
  Take<FiducialPoint>(out[8], FiducialPoint::GetMembers().get());
  Take<Fiducial>(out[9], Fiducial::GetAllFiducials().get());
  return out;
}

// Only compares addresses: the object may be gone.
bool StillLive(std::size_t kind, const Entry& e) {
  switch (kind) {
    case 0: return Photograph::IsLive(static_cast<const Photograph*>(e.typed));
    case 1: return MarkedPoint::IsLive(static_cast<const MarkedPoint*>(e.typed));
    case 2: return CameraStation::IsLive(static_cast<const CameraStation*>(e.typed));
    case 3: return Feature::IsLive(static_cast<const Feature*>(e.typed));
    case 4: return ObjectPoint::IsLive(static_cast<const ObjectPoint*>(e.typed));
    case 5: return Camera::IsLive(static_cast<const Camera*>(e.typed));
    case 6: return ObjectName::IsLive(static_cast<const ObjectName*>(e.typed));
    case 7: return Material::IsLive(static_cast<const Material*>(e.typed));
    case 8: return FiducialPoint::IsLive(static_cast<const FiducialPoint*>(e.typed));
    default: return Fiducial::IsLive(static_cast<const Fiducial*>(e.typed));
  }
}

}  // namespace

ReadLeftovers::ReadLeftovers() {
  for (const auto& kind : LiveModelObjects())
    for (const Entry& e : kind) before.insert(e.object);
}

ReadLeftovers::~ReadLeftovers() = default;

void ReadLeftovers::Attach(VArchiver& a) {
  a.setDiscardHook([this](VObject* obj) { SetAside(obj); });
}

void ReadLeftovers::SetAside(VObject* obj) {
  if (dynamic_cast<Point3DDouble*>(obj) || dynamic_cast<GeomFeature*>(obj)) {
    setAside.emplace_back(obj);
  } else {
    delete obj;
  }
}

void ReadLeftovers::Delete() {
  setAside.clear();
  const std::vector<std::vector<Entry>> now = LiveModelObjects();
  for (std::size_t kind = 0; kind < now.size(); ++kind) {
    for (const Entry& e : now[kind]) {
      if (before.count(e.object) || !StillLive(kind, e)) continue;
      delete e.object;
    }
  }
}

VObject* CloneThroughTempFile(const VObject* object, VObject* into) {
  VArchiver out(VString(), 0);
  if (!out.open(VArchiver::kTemporary)) return nullptr;
  out.putObject(object, 0);
  out.close();
  if (!out.ok()) throw FileException(FileException::diskFull);
  VArchiver in(VString(), 0);
  if (!in.open(VArchiver::kRead, out.path())) return nullptr;
  VObject* copy = in.getObject(into);
  const bool failed = in.errorCode() != 0;
  in.close();
  if (failed) {
    if (copy != into) delete copy;
    return nullptr;
  }
  return copy;
}
