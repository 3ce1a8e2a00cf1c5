/*
 * Holds a shape as one list of vertices plus faces, lines and named points that refer to those
 * vertices by pointer. Each added feature passes through ShareVertex, which merges points of equal
 * coordinates, so moving the vertices in place moves the features too. BeginBuilding sets up a
 * hash index that speeds this merging, and the transforms drop it because its keys are
 * coordinates. The shape frees its vertices and features itself; after reading, DropStrays
 * enforces that ownership before NameVertices gives the vertices their names.
 */
#include "Tarquil/model/ThreeDShape.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Tarquil/framework/ArchiveVersion.h"
#include "platform/classlib/VArchiver.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/GeomLine.h"
#include "Tarquil/model/GeomPoint.h"
#include "Tarquil/model/PolygonData.h"
#include "Tarquil/model/ModelArchive.h"

VCLASS_DEFINE(ThreeDShape, VObject)

namespace {

// Used for lists whose elements belong to the shape: the elements are deleted first, through their
// type T, and then the list. A null list is left as it is.
template <class T>
void DeleteAll(std::unique_ptr<VOrdCollect>& list) {
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) delete static_cast<T*>(list->idAt(i));
  list.reset();
}

// Exact comparison with no tolerance: 1.0 and 1.0000001 stay two vertices, 0.0 equals -0.0, and a
// NaN coordinate equals nothing.
bool Same(const Point3DDouble& a, const Point3DDouble& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

VOrdCollect& Make(std::unique_ptr<VOrdCollect>& list) {
  if (!list) list = std::make_unique<VOrdCollect>();
  return *list;
}

}  // namespace

// Vertices by their coordinates (the first of equal ones), compared as Same does.
struct ThreeDShape::VertexIndex {
  struct Key {
    double x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    // Keys that compare equal must hash alike. 0.0 and -0.0 are equal but differ in the bits
    // hashed here, so adding 0.0 first brings both to the same form.
    size_t operator()(const Key& k) const {
      size_t h = 0;
      for (double d : {k.x + 0.0, k.y + 0.0, k.z + 0.0}) {  // -0 hashes as 0
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        h = h * 1000003u ^ std::hash<std::uint64_t>()(bits);
      }
      return h;
    }
  };
  static Key Of(const Point3DDouble& p) { return {p.x(), p.y(), p.z()}; }
  // Borrowed pointers to the shape's vertices; the keys hold true only while the coordinates stay
  // unchanged.
  std::unordered_map<Key, Point3DDouble*, Hash> vertices;
};

ThreeDShape::ThreeDShape() = default;

ThreeDShape::ThreeDShape(const VString& n) : name(std::make_unique<VString>(n)) {}

ThreeDShape::~ThreeDShape() { Clear(); }

void ThreeDShape::Clear() {
  // The index points at the vertices deleted next, so it goes first.
  building.reset();
  DeleteAll<Point3DDouble>(points);
  DeleteAll<GeomFeature>(faces);
  DeleteAll<GeomFeature>(lines);
  DeleteAll<GeomFeature>(geomPoints);
  name.reset();
}

// Takes ownership and adds the point even if an equal one exists. In that case emplace leaves the
// earlier entry, so FindPoint keeps returning the first of equal vertices.
void ThreeDShape::AddPoint(Point3DDouble* point) {
  Make(points).add(point);
  if (building) building->vertices.emplace(VertexIndex::Of(*point), point);
  ++pointCount;
}

Point3DDouble* ThreeDShape::AddPoint(double x, double y, double z) {
  auto* p = new Point3DDouble(x, y, z);
  AddPoint(p);
  return p;
}

// Afterwards the feature's point at this index is one of the shape's vertices: its own point,
// adopted, or an equal one already there. Two triangles with a common edge bring six corners and
// leave four vertices.
void ThreeDShape::ShareVertex(GeomFeature* feature, int index) {
  Point3DDouble* own = feature->GetPoint(index);
  if (!own) return;
  Point3DDouble* vertex = FindPoint(*own);
  // Without this check the vertex would be replaced by itself.
  if (vertex == own) return;  // already this shape's vertex
  if (vertex)
    feature->ReplacePoint(index, vertex);
  else
    AddPoint(own);
}

void ThreeDShape::AddFeature(GeomFeature* face) {
  Make(faces).add(face);
  ++faceCount;
  for (int i = 0; i < face->GetNumberOfPoints(); ++i) ShareVertex(face, i);
}

void ThreeDShape::AddLine(GeomLine* line) {
  Make(lines).add(line);
  for (int i = 0; i < 2; ++i) ShareVertex(line, i);
}

void ThreeDShape::AddGeomPoint(GeomPoint* point) {
  Make(geomPoints).add(point);
  ShareVertex(point, 0);
}

// Gives each vertex without a named point a new one, and fills in empty names. With three vertices
// of which the second is already named, the first becomes _c1 and the third _c2, since the counter
// moves on only when a name is used.
void ThreeDShape::NameVertices() {
  // The first named point on each vertex, as FindGeomPoint gives it.
  std::unordered_map<const Point3DDouble*, GeomPoint*> namedOn;
  for (int i = 0; geomPoints && i < geomPoints->count(); ++i) {
    auto* g = static_cast<GeomPoint*>(geomPoints->idAt(i));
    // emplace ignores a second point on the same vertex, so the first in the list wins.
    namedOn.emplace(g->GetPoint(), g);
  }
  int counter = 1;
  for (int i = 0; points && i < points->count(); ++i) {
    auto* vertex = static_cast<Point3DDouble*>(points->idAt(i));
    auto it = namedOn.find(vertex);
    GeomPoint* named = it == namedOn.end() ? nullptr : it->second;
    if (!named) {
      // Starts from a copy because the new feature brings its own point; AddGeomPoint then
      // exchanges it for the equal vertex of the shape.
      named = new GeomPoint(new Point3DDouble(*vertex));
      AddGeomPoint(named);
    }
    if (named->GetName().length() == 0) named->SetName(VString(FormatText("_c%d", counter++).c_str()));
  }
}

Point3DDouble* ThreeDShape::GetPoint(int index) const {
  if (!points || index < 0 || index >= points->count()) return nullptr;
  return static_cast<Point3DDouble*>(points->idAt(index));
}

GeomFeature* ThreeDShape::GetFace(int index) const {
  if (!faces || index < 0 || index >= faces->count()) return nullptr;
  return static_cast<GeomFeature*>(faces->idAt(index));
}

// Compares addresses, not coordinates; -1 means the point is not a vertex of this shape.
int ThreeDShape::IndexOfPoint(const Point3DDouble* point) const { return points ? points->indexOfSame(point) : -1; }

int ThreeDShape::IndexOfFace(const GeomFeature* face) const { return faces ? faces->indexOfSame(face) : -1; }

int ThreeDShape::GetNumberOfFeatures() const {
  return faceCount + (lines ? lines->count() : 0) + (geomPoints ? geomPoints->count() : 0);
}

// Optional: FindPoint gives the same answer without the index but scans all vertices for every
// lookup. Existing vertices are entered in list order, so the first of equal ones is kept, as in
// the scan.
void ThreeDShape::BeginBuilding() {
  building = std::make_unique<VertexIndex>();
  for (int i = 0; points && i < points->count(); ++i) {
    auto* p = static_cast<Point3DDouble*>(points->idAt(i));
    building->vertices.emplace(VertexIndex::Of(*p), p);
  }
}

void ThreeDShape::EndBuilding() { building.reset(); }

Point3DDouble* ThreeDShape::FindPoint(const Point3DDouble& point) const {
  if (building) {
    auto it = building->vertices.find(VertexIndex::Of(point));
    return it == building->vertices.end() ? nullptr : it->second;
  }
  for (int i = 0; points && i < points->count(); ++i) {
    auto* p = static_cast<Point3DDouble*>(points->idAt(i));
    if (Same(*p, point)) return p;
  }
  return nullptr;
}

GeomPoint* ThreeDShape::FindGeomPoint(const Point3DDouble* point) const {
  for (int i = 0; geomPoints && i < geomPoints->count(); ++i) {
    auto* g = static_cast<GeomPoint*>(geomPoints->idAt(i));
    // Matches the vertex object itself; a separate point with equal coordinates is not found.
    if (g->GetPoint() == point) return g;
  }
  return nullptr;
}

GeomPoint* ThreeDShape::FindGeomPointByName(const VString& n) const {
  // An empty name finds nothing, although points with empty names may be listed.
  if (!geomPoints || n.length() == 0) return nullptr;
  for (int i = 0; i < geomPoints->count(); ++i) {
    auto* g = static_cast<GeomPoint*>(geomPoints->idAt(i));
    if (g->GetName() == n) return g;
  }
  return nullptr;
}

// A negative maxDistance means no limit. Otherwise the limit is exclusive: with 5, a point exactly
// 5 away is refused, and with 0 nothing is found. Of equally near points the first listed is
// returned.
GeomPoint* ThreeDShape::FindClosestGeomPoint(const Point3DDouble& point, double maxDistance) const {
  GeomPoint* best = nullptr;
  double bestDistance = 0;
  for (int i = 0; geomPoints && i < geomPoints->count(); ++i) {
    auto* g = static_cast<GeomPoint*>(geomPoints->idAt(i));
    if (!g->GetPoint()) continue;
    const Point3DDouble d = *g->GetPoint() - point;
    const double distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
    if (maxDistance >= 0 && !(distance < maxDistance)) continue;
    if (!best || distance < bestDistance) {
      best = g;
      bestDistance = distance;
    }
  }
  return best;
}

Extents ThreeDShape::GetExtents() const {
  Extents box;
  for (int i = 0; points && i < points->count(); ++i) box.Include(*static_cast<Point3DDouble*>(points->idAt(i)));
  return box;
}

void ThreeDShape::Translate(const Point3DDouble& offset) {
  // The index keys are the old coordinates. Lookups go back to scanning until BeginBuilding is
  // called again.
  building.reset();
  for (int i = 0; points && i < points->count(); ++i) *static_cast<Point3DDouble*>(points->idAt(i)) += offset;
}

// Angles are in degrees and the turn is about the origin, not the shape's centre. With kappa 90
// and the others 0 the rows become (0, 1, 0), (-1, 0, 0), (0, 0, 1), which takes (1, 0, 0) to (0,
// -1, 0).
void ThreeDShape::Rotate(double omega, double phi, double kappa) {
  building.reset();
  const double k = std::numbers::pi / 180;
  const double co = std::cos(omega * k), so = std::sin(omega * k);
  const double cp = std::cos(phi * k), sp = std::sin(phi * k);
  const double ck = std::cos(kappa * k), sk = std::sin(kappa * k);
  const double m[3][3] = {{cp * ck, co * sk + so * sp * ck, so * sk - co * sp * ck},
                          {-cp * sk, co * ck - so * sp * sk, so * ck + co * sp * sk},
                          {sp, -so * cp, co * cp}};
  for (int i = 0; points && i < points->count(); ++i) {
    auto* v = static_cast<Point3DDouble*>(points->idAt(i));
    // All three old values are needed for each new one, so they are copied before the vertex is
    // overwritten.
    const double x = v->x(), y = v->y(), z = v->z();
    v->x() = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    v->y() = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    v->z() = m[2][0] * x + m[2][1] * y + m[2][2] * z;
  }
}

void ThreeDShape::FitToExtents(const Extents& target) {
  // Written as a negation so that a NaN diagonal is refused along with a vanishing one; the shape
  // then stays unchanged.
  if (!(target.GetDiagonalLength() > 1e-10)) return;
  building.reset();
  // Measured once, before any vertex moves, since the box would change during the loop.
  const Extents box = GetExtents();
  const Point3DDouble size = box.GetSize(), targetSize = target.GetSize();
  const Point3DDouble centre = box.GetCenter(), targetCentre = target.GetCenter();
  for (int i = 0; points && i < points->count(); ++i) {
    auto* v = static_cast<Point3DDouble*>(points->idAt(i));
    // Axes are numbered from 1 and scaled separately, so proportions can change. An axis running
    // from 2 to 6, fitted to 0 to 10, has scale 2.5 and centres 4 and 5: 2 goes to 0 and 6 goes to
    // 10.
    for (int axis = 1; axis <= 3; ++axis) {
      // A flat axis is only moved to the target's centre.
      const double scale = size.element(axis) != 0 ? targetSize.element(axis) / size.element(axis) : 1.0;
      v->element(axis) = (v->element(axis) - centre.element(axis)) * scale + targetCentre.element(axis);
    }
  }
}

void ThreeDShape::SetDefaultPrecision(double value) {
  for (int i = 0; geomPoints && i < geomPoints->count(); ++i) {
    auto* g = static_cast<GeomPoint*>(geomPoints->idAt(i));
    // A precision of practically zero counts as not set; other values are kept.
    if (std::fabs(g->GetPrecision()) < 1e-10) g->SetPrecision(value);
  }
}

int ThreeDShape::IsPlgShape() const {
  if (!name) return 0;
  const std::string n = name->c_str();
  // The last dot decides and case does not matter: "a.b.plg" gives 1, while "plg" without a dot
  // gives 0.
  const auto dot = n.rfind('.');
  if (dot == std::string::npos) return 0;
  std::string ext = n.substr(dot + 1);
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == "PLG" ? 1 : 0;
}

// getFrom reads in exactly this order. The lines and named points come last because a 1.0 record
// ends before them.
void ThreeDShape::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putLong(pointCount);
  a.putLong(faceCount);
  a.putObject(points.get(), 0);
  a.putObject(faces.get(), 0);
  a.putObject(name.get(), 0);
  a.putLong(shapeFlag);
  a.putObject(lines.get(), 0);
  a.putObject(geomPoints.get(), 0);
}

void ThreeDShape::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, ThreeDShapeCls, 1.0, 1.1);
  Clear();
  pointCount = static_cast<int>(ModelArchive::ReadLong(a));
  faceCount = static_cast<int>(ModelArchive::ReadLong(a));
  // The shape owns its vertices and features: each is claimed, so that none is freed
  // twice when it also stands elsewhere in a damaged file.
  points.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
  ModelArchive::OwnedElementsAre<Point3DDouble>(a, points.get());
  faces.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
  ModelArchive::OwnedElementsAre<GeomFeature>(a, faces.get());
  name.reset(ModelArchive::ReadOwned<VString>(a));
  shapeFlag = static_cast<int>(ModelArchive::ReadLong(a));
  // For a 1.0 record both lists stay null after Clear, and NameVertices then creates the named
  // points.
  if (v >= 1.1) {
    lines.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
    ModelArchive::OwnedElementsAre<GeomFeature>(a, lines.get());
    geomPoints.reset(ModelArchive::ReadOwned<VOrdCollect>(a));
    ModelArchive::OwnedElementsAre<GeomPoint>(a, geomPoints.get());
  }
  // Also after a failed read: the strays belong to no one.
  DropStrays(a);
  // Comes after DropStrays, so names are given only when the read succeeded and the features refer
  // to nothing but the shape's vertices.
  if (a.errorCode() == 0) NameVertices();
}

void ThreeDShape::DropStrays(VArchiver& a) {
  // The features' points are the shape's vertices and a face's inner features are the
  // shape's own; anything else in a file would belong to nobody.
  std::unordered_set<const VObject*> vertices, features;
  // Both sets are complete before anything is dropped, because a face may name an inner feature
  // that is listed later.
  for (int i = 0; points && i < points->count(); ++i) vertices.insert(points->idAt(i));
  for (VOrdCollect* list : {faces.get(), lines.get(), geomPoints.get()})
    for (int i = 0; list && i < list->count(); ++i) features.insert(list->idAt(i));
  bool strays = false;
  auto dropPoints = [&](GeomFeature* feature) {
    VOrdCollect* list = feature->GetPoints();
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (int i = list ? list->count() - 1 : -1; i >= 0; --i) {
      VObject* o = list->idAt(i);
      if (vertices.count(o)) continue;
      list->removeAt(i);
      ModelArchive::Discard(a, o);
      strays = true;
    }
  };
  for (VOrdCollect* list : {faces.get(), lines.get(), geomPoints.get()}) {
    for (int i = 0; list && i < list->count(); ++i) {
      auto* feature = static_cast<GeomFeature*>(list->idAt(i));
      dropPoints(feature);
      auto* face = dynamic_cast<PolygonData*>(feature);
      VOrdCollect* inner = face ? face->GetInnerFeatures() : nullptr;
      for (int j = inner ? inner->count() - 1 : -1; j >= 0; --j) {
        auto* other = dynamic_cast<GeomFeature*>(inner->idAt(j));
        // An inner feature that the shape lists itself stays; its points are handled when its own
        // list is walked.
        if (features.count(inner->idAt(j))) continue;
        inner->removeAt(j);
        strays = true;
        // An object that is no feature, or that the archive does not report as loose, is just
        // unlinked here and not discarded.
        if (!other || !a.isLoose(other)) continue;
        // The feature's own stray points go first, while its list can still be reached.
        dropPoints(other);
        ModelArchive::Discard(a, other);
      }
    }
  }
  // Dropping the strays leaves the shape consistent, but the archive is still refused.
  if (strays) ModelArchive::Refuse(a);
}
