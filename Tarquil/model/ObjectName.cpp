#include "Tarquil/model/ObjectName.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"

VCLASS_DEFINE(ObjectName, VObject)

namespace {

LiveList<ObjectName>& Members() {
  static LiveList<ObjectName> list;
  return list;
}

}  // namespace

bool ObjectName::IsLive(const ObjectName* o) { return Members().Contains(o); }
std::unique_ptr<VOrdCollect> ObjectName::GetAll() { return Members().Copy(); }

ObjectName::ObjectName() : name(LoadText(972)) { Members().Add(this); }

ObjectName::ObjectName(const char* text) : name(text), userGiven(1) { Members().Add(this); }

ObjectName::ObjectName(const ObjectName& other) : VObject(other), name(other.name), userGiven(other.userGiven) {
  Members().Add(this);
}

ObjectName& ObjectName::operator=(const ObjectName& other) {
  name = other.name;
  userGiven = other.userGiven;
  return *this;
}

ObjectName::~ObjectName() { Members().Remove(this); }

ObjectName& ObjectName::DefaultObjectName() {
  static ObjectName name;
  return name;
}

void ObjectName::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  a.putObject(&name, 0);
  a.putLong(userGiven);
}

void ObjectName::getFrom(VArchiver& a) {
  ReadArchiveVersion(a, ObjectNameCls, 1.0, 1.0);
  ModelArchive::ReadInto(a, name);
  userGiven = static_cast<int>(ModelArchive::ReadLong(a));
}
