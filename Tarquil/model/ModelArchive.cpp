#include "Tarquil/model/ModelArchive.h"

#include <memory>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "platform/classlib/VString.h"

bool ModelArchive::ReadInto(VArchiver& a, VObject& member) {
  VObject* read = a.getObject(&member);
  if (read == &member) return true;
  Refuse(a);
  return false;
}

ObjectName* ModelArchive::ReadName(VArchiver& a, VString*& legacy) {
  legacy = nullptr;
  VObject* got = a.getObject(nullptr);
  if (!got || a.errorCode() != 0) return nullptr;
  if (auto* name = dynamic_cast<ObjectName*>(got)) return name;
  if (auto* text = dynamic_cast<VString*>(got)) {
    legacy = text;
    return nullptr;
  }
  a.refuseObject(got);
  return nullptr;
}

void ModelArchive::Refuse(VArchiver& a) {
  if (a.errorCode() == 0) a.setError(VArchiver::kDamaged);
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
// cameras last.
std::vector<std::vector<VObject*>> LiveModelObjects() {
  std::vector<std::vector<VObject*>> out(8);
  auto take = [](std::vector<VObject*>& into, VOrdCollect* list, bool owned) {
    for (int i = 0; list && i < list->count(); ++i) into.push_back(list->idAt(i));
    if (owned) delete list;
  };
  VOrdCollect photos;
  Photograph::GetAllPhotographs(photos);
  take(out[0], &photos, false);
  take(out[1], MarkedPoint::GetMembers(), true);
  take(out[2], CameraStation::GetAllStations(), true);
  take(out[3], Feature::GetMembers(), false);
  take(out[4], ObjectPoint::GetMembers(), false);
  take(out[5], Camera::GetAllCameras(), true);
  take(out[6], ObjectName::GetAll(), true);
  take(out[7], Material::GetAll(), true);
  return out;
}

bool StillLive(std::size_t kind, VObject* o) {
  switch (kind) {
    case 0: return Photograph::IsLive(static_cast<Photograph*>(o));
    case 1: return MarkedPoint::IsLive(static_cast<MarkedPoint*>(o));
    case 2: return CameraStation::IsLive(static_cast<CameraStation*>(o));
    case 3: return Feature::IsLive(static_cast<Feature*>(o));
    case 4: return ObjectPoint::IsLive(static_cast<ObjectPoint*>(o));
    case 5: {
      std::unique_ptr<VOrdCollect> cameras(Camera::GetAllCameras());
      return cameras->containsSame(o);
    }
    case 6: return ObjectName::IsLive(static_cast<ObjectName*>(o));
    default: return Material::IsLive(static_cast<Material*>(o));
  }
}

}  // namespace

ReadLeftovers::ReadLeftovers() {
  for (const auto& kind : LiveModelObjects())
    for (VObject* o : kind) before.insert(o);
}

void ReadLeftovers::Delete() {
  const std::vector<std::vector<VObject*>> now = LiveModelObjects();
  for (std::size_t kind = 0; kind < now.size(); ++kind) {
    for (VObject* o : now[kind]) {
      if (before.count(o) || !StillLive(kind, o)) continue;
      delete o;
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
