/*
 * Loads a reference shape from a file, places it and archives it. The file's extension picks the
 * route: PLG and DXF go to an installed reader, while the one-argument constructor parses other
 * files as control points. The shape and the extra points are owned through raw pointers, which
 * the destructor frees and the setters simply overwrite. The archive holds position, shape, angles
 * and code; extra points and the truncation flag are not stored.
 */
#include "Tarquil/model/WorldObject.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Tarquil/framework/ArchiveVersion.h"
#include "platform/classlib/VArchiver.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ShapeFileReader.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/numerics/Units.h"

VCLASS_DEFINE(WorldObject, VObject)

namespace {

constexpr int kLinePiece = 119;  // characters taken by one read of a line
constexpr size_t kNameLength = 79;
// A shape file (%s) of a type (%s) no reader is installed for.
constexpr int kStringNoShapeReader = 932;

// The types of the shape files a reference object is made from.
bool IsShapeFileType(const std::string& type) { return type == "PLG" || type == "DXF"; }

// Gives the extension in upper case without its dot, so "part.Dxf" yields "DXF". A dot before the
// last slash belongs to a directory: "v1.2/grid" has no extension.
std::string Extension(const VString& fileName) {
  const std::string n = fileName.c_str();
  const auto dot = n.rfind('.');
  const auto slash = n.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = n.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// "name x y z [precision]": the number of items read, as a scan would count them.
// The name keeps at most kNameLength characters; numbers in the C form whatever the
// locale.
int ParseLine(const char* line, std::string& name, double values[4]) {
  const char* p = line;
  const char* end = line + std::strlen(line);
  while (p < end && IsSpace(*p)) ++p;
  if (p == end) return 0;
  const char* start = p;
  while (p < end && !IsSpace(*p)) ++p;
  // Only the stored name is cut. The scan has already passed the whole word, so the numbers after
  // a long name are still found.
  name.assign(start, std::min(static_cast<size_t>(p - start), kNameLength));
  int items = 1;
  for (int i = 0; i < 4; ++i) {
    while (p < end && IsSpace(*p)) ++p;
    // std::from_chars does not accept a leading plus sign, so it is stepped over first.
    if (p < end && *p == '+') ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    // The first item that is no number, or the end of the line, stops the count: "P3 1 2" gives 3.
    // The values not reached keep what the caller put in.
    if (r.ec != std::errc()) break;
    values[i] = v;
    p = r.ptr;
    ++items;
  }
  return items;
}

}  // namespace

WorldObject::WorldObject() = default;

WorldObject::WorldObject(const VString& fileName, const Point3DDouble& a, const Extents& target) : angles(a) {
  // True means only that the type was PLG or DXF, so the shape is tested as well. Rotation comes
  // before fitting, since turning the shape afterwards could push it out of the target box.
  if (ReadExchangeFile(fileName) && shape) {
    shape->Rotate(angles.omega(), angles.phi(), angles.kappa());
    shape->FitToExtents(target);
  }
}

WorldObject::WorldObject(const VString& fileName) {
  // A shape file without a reader also returns true, so it is never parsed as control points.
  if (!ReadExchangeFile(fileName)) ReadControlPointFile(fileName);
}

WorldObject::~WorldObject() {
  delete shape;
  DeleteExtraPoints();
}

void WorldObject::DeleteExtraPoints() {
  if (!extraPoints) return;
  for (int i = 0; i < extraPoints->count(); ++i) delete extraPoints->idAt(i);
  delete extraPoints;
  extraPoints = nullptr;
}

bool WorldObject::ReadExchangeFile(const VString& fileName) {
  const std::string type = Extension(fileName);
  if (!IsShapeFileType(type)) return false;
  const ShapeFileReader* reader = ShapeFileReader::Installed(type);
  if (!reader) {
    const std::string name = std::filesystem::path(fileName.c_str()).filename().string();
    WarnUser(kStringNoShapeReader, name.c_str(), type.c_str());
    return true;
  }
  ShapeFileContents read = reader->Read(fileName);
  // Ownership passes to the raw member. Only the constructors come here, when shape is still null,
  // so there is nothing to delete first.
  shape = read.shape.release();
  // Without extra points the collection stays null instead of becoming an empty one.
  if (!read.extraPoints.empty()) {
    DeleteExtraPoints();
    extraPoints = new VOrdCollect;
    for (const Point3DDouble& p : read.extraPoints) extraPoints->add(new Point3DDouble(p));
  }
  truncated = read.truncated ? 1 : 0;
  return true;
}

int WorldObject::ReadControlPointFile(const VString& fileName) {
  // The old shape goes before the file is opened, so a failed open leaves the object with no
  // shape.
  delete shape;
  shape = nullptr;
  std::FILE* file = std::fopen(fileName.c_str(), "r");
  if (!file) {
    WarnUser(931, fileName.c_str());
    return 0;
  }
  shape = new ThreeDShape(fileName);
  shape->BeginBuilding();
  char line[kLinePiece + 1];
  // A longer line arrives in pieces of at most 119 characters, and each piece is parsed as a line
  // of its own.
  while (std::fgets(line, sizeof line, file)) {
    if (line[0] == '#') continue;
    std::string name;
    double v[4] = {0, 0, 0, 0};
    const int items = ParseLine(line, name, v);
    if (items == 0) continue;
    // A name and three coordinates are the minimum. A shorter line is reported and skipped, and
    // reading goes on.
    if (items < 4) {
      WarnUser(930, line);
      continue;
    }
    auto* point = new GeomPoint(new Point3DDouble(v[0], v[1], v[2]));
    point->SetName(VString(name.c_str()));
    // With four items the point keeps the precision it was constructed with.
    if (items == 5) point->SetPrecision(v[3]);
    shape->AddGeomPoint(point);
  }
  shape->EndBuilding();
  std::fclose(file);
  return 1;
}

const VString* WorldObject::GetShapeName() const { return shape ? shape->GetName() : nullptr; }

// Changes the vertices in place, so faces and named points that share them follow. A second call
// converts the already converted values again.
void WorldObject::ConvertFromUnit(const Units& units) {
  if (!shape || !shape->GetPoints()) return;
  VOrdCollect* points = shape->GetPoints();
  for (int i = 0; i < points->count(); ++i) {
    auto* p = static_cast<Point3DDouble*>(points->idAt(i));
    p->x() = units.FromUnit(p->x());
    p->y() = units.FromUnit(p->y());
    p->z() = units.FromUnit(p->z());
  }
}

void WorldObject::CenterAtOrigin() {
  if (!shape) return;
  // A box from 0 to 2 has its centre at 1 and moves by -1. The stored position is left alone.
  Point3DDouble offset = shape->GetExtents().GetCenter();
  offset *= -1;
  shape->Translate(offset);
}

void WorldObject::SetDefaultPrecision(double value) {
  if (shape) shape->SetDefaultPrecision(value);
}

// getFrom reads in exactly this order, so a change here needs the same change there and a new
// version number.
void WorldObject::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putObject(&position, 0);
  a.putObject(shape, 0);
  a.putObject(&angles, 0);
  a.putLong(storedCode);
}

void WorldObject::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, WorldObjectCls, 1.0, 1.1);
  ModelArchive::ReadInto(a, position);
  // Frees the present shape first, so reading into an object that already has one does not leak
  // it.
  delete shape;
  shape = ModelArchive::ReadOwned<ThreeDShape>(a);
  ModelArchive::ReadInto(a, angles);
  // Version 1.0 archives have no code. Reading one anyway would consume data that belongs to
  // whatever follows.
  storedCode = v > 1.0 ? static_cast<int>(ModelArchive::ReadLong(a)) : 0;
}
