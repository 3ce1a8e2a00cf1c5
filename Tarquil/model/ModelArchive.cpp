#include "Tarquil/model/ModelArchive.h"

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/ObjectName.h"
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
