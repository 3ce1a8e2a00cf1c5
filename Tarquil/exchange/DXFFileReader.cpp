/*
 * Turns the text of a DXF drawing into a ThreeDShape in one pass, started by the first GetShape.
 * ReadGroup takes two lines at a time, ReadEntity gathers groups up to the next code 0, and
 * ReadEntities hands the entities of known kinds to the Convert methods, which add to building.
 * Texts wait in textPoints until the vertices have their names. building becomes shape only after
 * ReadEntities has returned 1, so a damaged drawing leaves shape null.
 */
#include "Tarquil/exchange/DXFFileReader.h"

#include <charconv>
#include <cstring>

#include "Tarquil/exchange/TextNumbers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/model/GeomLine.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/PolygonData.h"
#include "Tarquil/model/ThreeDShape.h"
#include "Tarquil/numerics/Point3DDouble.h"

namespace {

constexpr int kLineBuffer = 200;  // a longer line continues as the next line

// The first whitespace-delimited word of the line, or nullopt when it has none.
std::optional<std::string> FirstWord(const char* line) {
  const char* p = line;
  while (*p && IsBlank(*p)) ++p;
  if (!*p) return std::nullopt;
  const char* start = p;
  while (*p && !IsBlank(*p)) ++p;
  return std::string(start, p);
}

const std::string* FindValue(const DXFFileReader::Entity& entity, int code) {
  for (const auto& group : entity)
    if (group.first == code) return &group.second;
  return nullptr;
}

// The comparison is exact, so "point" is not a POINT. The code is tested too because ReadEntity
// takes the first group of a file whatever its code is.
bool IsKind(const DXFFileReader::Entity& entity, const char* kind) {
  return !entity.empty() && entity[0].first == 0 && entity[0].second == kind;
}

}  // namespace

DXFFileReader::DXFFileReader(const VString& p) : path(p) {
  const int brightness = preferences ? preferences->Get(kSettingPolyBrightness) : kSettingPolyBrightness.defaultValue;
  // Only the low byte of the setting enters the colour: a brightness of 0x1F0 gives 0xF0, and the
  // colour is 0x24F0.
  faceColour = (brightness & 0xFF) | 0x2400;
}

DXFFileReader::~DXFFileReader() {
  if (file) std::fclose(file);
}  // the shape belongs to the caller

ThreeDShape* DXFFileReader::GetShape(int* truncated) {
  if (!read) Read();
  if (truncated) *truncated = stopped;
  return shape;
}

void DXFFileReader::Read() {
  // Set before the first step that can fail, so a failed reading is not tried again by a later
  // GetShape.
  read = true;
  stopped = 0;
  if (path.isEmpty()) return;
  file = std::fopen(path.c_str(), "r");
  if (!file) return;
  // Closes the file on each return below and clears the member through the reference, so the
  // destructor does not close it a second time.
  struct Closer {
    std::FILE*& f;
    ~Closer() {
      std::fclose(f);
      f = nullptr;
    }
  } closer{file};
  if (!FindEntitiesSection()) return;
  building = std::make_unique<ThreeDShape>(path);
  building->BeginBuilding();
  int truncated = 0;
  const int ok = ReadEntities(&truncated);
  if (ok) {
    stopped = truncated;
    building->NameVertices();
    building->EndBuilding();
    // Needs building, so it comes before release(); it follows NameVertices so that a text can
    // also name a corner of a line or face.
    NameTextPoints();
    shape = building.release();
  }
  building.reset();
  textPoints.clear();
}

int DXFFileReader::ReadGroup(int* code, std::string& value) {
  char line[kLineBuffer];
  if (!file || !std::fgets(line, sizeof line, file)) return 0;
  const auto word = FirstWord(line);
  if (!word) return 0;
  *code = LeadingInt(word->c_str());
  // A negative code ends the reading just as the end of the file does. A blank value line does
  // not: it gives an empty value.
  if (*code < 0) return 0;
  if (!std::fgets(line, sizeof line, file)) return 0;
  value = FirstWord(line).value_or(std::string());
  return 1;
}

// The end of an entity shows only when the next code 0 group has been read, so that group is kept
// in pendingGroup and opens the entity of the next call. ENDSEC is therefore delivered only when
// another code 0 group, such as EOF, follows it.
std::optional<DXFFileReader::Entity> DXFFileReader::ReadEntity() {
  Entity entity;
  entityCut = false;
  if (pendingGroup) {
    entity.push_back(std::move(*pendingGroup));
    pendingGroup.reset();
  }
  for (;;) {
    Group group;
    if (!ReadGroup(&group.first, group.second)) return std::nullopt;
    if (entity.empty() || group.first != 0) {
      // Groups past the bound are still read, so the next call starts at the next entity.
      if (entity.size() < kMaxEntityGroups)
        entity.push_back(std::move(group));
      else
        entityCut = true;
    } else {
      pendingGroup = std::move(group);
      return entity;
    }
  }
}

int DXFFileReader::FindEntitiesSection() {
  while (auto entity = ReadEntity()) {
    if (entity->size() >= 2 && IsKind(*entity, "SECTION") && (*entity)[1].first == 2 &&
        (*entity)[1].second == "ENTITIES")
      return 1;
  }
  return 0;
}

int DXFFileReader::ReadEntities(int* truncated) {
  *truncated = 0;
  int converted = 0;
  bool endFound = false;
  while (auto entity = ReadEntity()) {
    if (IsKind(*entity, "ENDSEC")) {
      endFound = true;
      break;
    }
    const bool known = IsKind(*entity, "POINT") || IsKind(*entity, "LINE") ||
                       IsKind(*entity, "3DFACE") || IsKind(*entity, "TEXT");
    if (known && entityCut) return 0;
    int result = -1;  // -1: an entity kind that is skipped
    if (IsKind(*entity, "POINT"))
      result = ConvertPoint(*entity);
    else if (IsKind(*entity, "LINE"))
      result = ConvertLine(*entity);
    else if (IsKind(*entity, "3DFACE"))
      result = ConvertFace(*entity);
    else if (IsKind(*entity, "TEXT") && !ConvertText(*entity))
      return 0;
    if (result == 0) return 0;
    // Texts and skipped kinds leave result at -1 and do not count, so a section with texts alone
    // fails.
    if (result == 1) ++converted;
    // Tested after the count, so entity 2501 is already in the shape when the reading stops.
    if (converted > kFeatureLimit) {
      // The rest of the file is not read: nothing of it would be taken.
      *truncated = 1;
      return 1;
    }
  }
  return endFound && converted > 0 ? 1 : 0;
}

int DXFFileReader::ReadVertex(Point3DDouble& point, int vertex, const Entity& entity) {
  bool seen[3] = {false, false, false};
  for (const auto& [code, value] : entity) {
    for (int axis = 0; axis < 3; ++axis) {
      // Vertex 1 has its x, y and z under the codes 11, 21 and 31. A repeated code overwrites the
      // earlier value.
      if (code == 10 * (axis + 1) + vertex) {
        point.element(axis + 1) = LeadingDouble(value.c_str());
        seen[axis] = true;
      }
    }
  }
  return seen[0] && seen[1] && seen[2] ? 1 : 0;
}

int DXFFileReader::ConvertPoint(const Entity& entity) {
  Point3DDouble p;
  if (!ReadVertex(p, 0, entity)) return 0;
  auto* point = new GeomPoint(new Point3DDouble(p));
  point->SetName(VString(FormatText("_dxf%d", pointCounter++)));
  building->AddGeomPoint(point);
  return 1;
}

int DXFFileReader::ConvertLine(const Entity& entity) {
  Point3DDouble a, b;
  if (!ReadVertex(a, 0, entity) || !ReadVertex(b, 1, entity)) return 0;
  auto* line = new GeomLine;
  line->AddPoint(new Point3DDouble(a));
  line->AddPoint(new Point3DDouble(b));
  building->AddLine(line);
  return 1;
}

int DXFFileReader::ConvertFace(const Entity& entity) {
  Point3DDouble corners[3];
  for (int i = 0; i < 3; ++i)
    if (!ReadVertex(corners[i], i, entity)) return 0;
  auto* face = new PolygonData;
  face->SetColourCode(faceColour);
  for (const Point3DDouble& c : corners) face->AddPoint(new Point3DDouble(c));
  building->AddFeature(face);
  return 1;
}

// Only collects the text, since the point it names may come later in the file.
int DXFFileReader::ConvertText(const Entity& entity) {
  Point3DDouble p;
  const std::string* text = FindValue(entity, 1);
  if (!ReadVertex(p, 0, entity) || !text) return 0;
  textPoints.emplace_back(p, VString(*text));
  return 1;
}

void DXFFileReader::NameTextPoints() {
  if (!building) return;
  const double threshold = preferences ? preferences->Get(kSettingDxfTextThreshold) : kSettingDxfTextThreshold.defaultValue;
  for (const auto& [position, text] : textPoints) {
    // Texts are applied in file order, so of two near the same point the later one's name stays. A
    // text with no point within the threshold is dropped.
    GeomPoint* nearest = building->FindClosestGeomPoint(position, threshold);
    if (nearest) nearest->SetName(text);
  }
}
