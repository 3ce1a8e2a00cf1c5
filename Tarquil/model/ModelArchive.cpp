#include "Tarquil/model/ModelArchive.h"

bool ModelArchive::ReadInto(VArchiver& a, VObject& member) {
  VObject* read = a.getObject(&member);
  if (read == &member) return true;
  Refuse(a);
  return false;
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
