#include "Tarquil/model/Material.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/Photograph.h"

VCLASS_DEFINE(Material, VObject)

namespace {

LiveList<Material>& Members() {
  static LiveList<Material> list;
  return list;
}

}  // namespace

bool Material::IsLive(const Material* o) { return Members().Contains(o); }
std::unique_ptr<VOrdCollect> Material::GetAll() { return Members().Copy(); }

Material::Material() : name("White") {
  colours[1] = Colour(255, 255, 255);
  Members().Add(this);
}

Material::Material(const Material& other) : VObject(other) {
  *this = other;
  Members().Add(this);
}

Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  value = other.value;
  name = other.name;
  photograph = other.photograph;
  kind = other.kind;
  for (int i = 0; i < 4; ++i) colours[i] = other.colours[i];
  return *this;
}

Material::~Material() { Members().Remove(this); }

void Material::SetColours(const Colour& c1, const Colour& c2, const Colour& c3, const Colour& c4, double v) {
  colours[0] = c1;
  colours[1] = c2;
  colours[2] = c3;
  colours[3] = c4;
  value = v;
}

void Material::GetColours(Colour& c1, Colour& c2, Colour& c3, Colour& c4, double& v) const {
  c1 = colours[0];
  c2 = colours[1];
  c3 = colours[2];
  c4 = colours[3];
  v = value;
}

bool Material::operator==(const Material& other) const {
  if (kind != other.kind || !(colours[2] == other.colours[2]) || !(colours[3] == other.colours[3]) ||
      value != other.value)
    return false;
  if (kind == 0) return colours[0] == other.colours[0] && colours[1] == other.colours[1];
  return photograph == other.photograph;
}

Material& Material::DefaultMaterial() {
  static Material material;
  return material;
}

void Material::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putObject(&name, 0);
  a.putLong(kind);
  a.putObject(photograph, 0);
  for (const Colour& c : colours) a.putObject(&c, 0);
  a.putDouble(value);
}

void Material::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, MaterialCls, 1.0, 1.1);
  ModelArchive::ReadInto(a, name);
  kind = static_cast<int>(ModelArchive::ReadLong(a));
  photograph = ModelArchive::Read<Photograph>(a);
  for (Colour& c : colours) ModelArchive::ReadInto(a, c);
  value = v >= 1.1 ? ModelArchive::ReadDouble(a) : 0.5;
}
