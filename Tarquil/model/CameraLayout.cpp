/*
 * Places camera stations and restriction planes around a world shape, keeps their lists consistent
 * and stores them. The bounding box of the shape drives the geometry: its size gives the viewing
 * distance and the plane positions, its centre the aim of the default stations. One change agent
 * is passed down to the camera, both lists and their elements, while listeners are told only when
 * the camera or the world object is replaced. Every live layout is also in one shared list, which
 * the station recovery searches to see whether another layout already holds a station.
 */
#include "Tarquil/model/CameraLayout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/RestrictionPlane.h"
#include "Tarquil/model/ThreeDShape.h"

VCLASS_DEFINE(CameraLayout, VObject)

namespace {

// Built on first use, so a layout constructed during static initialisation finds the list ready,
// and the list outlives such a layout.
LiveList<CameraLayout>& Members() {
  static LiveList<CameraLayout> members;
  return members;
}

double Dot(const Point3DDouble& a, const Point3DDouble& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// A null log drops the text. Otherwise the log receives its own heap copy, so callers can reuse
// one VString for several messages.
void Log(VOrdCollect* log, const VString& text) {
  if (log) log->add(new VString(text));
}

}  // namespace

// Both lists start empty, not null. getFrom can still leave either of them null, which is why the
// other methods test the pointers.
CameraLayout::CameraLayout()
    : name(std::make_unique<VString>()),
      stations(std::make_unique<ChangableCollection>()),
      restrictionPlanes(std::make_unique<ChangableCollection>()) {
  Members().Add(this);
}

CameraLayout::~CameraLayout() {
  worldObject.reset();
  if (stations) {
    // The flag is cleared on all stations before the first one is deleted, so no station goes with
    // it still set.
    for (int i = 0; i < stations->count(); ++i)
      static_cast<CameraStation*>(stations->idAt(i))->SetInvalidateOnDetach(0);
    stations->deleteAll();
  }
  if (restrictionPlanes) restrictionPlanes->deleteAll();
  // Leaves the shared list while the members still exist, because ReachedStations of another
  // layout reads the stations of every entry.
  Members().Remove(this);
}

// The camera takes over the agent held here, even a null one. A camera that is replaced is neither
// deleted nor stripped of its agent.
void CameraLayout::SetCamera(Camera* c) {
  camera = c;
  if (camera) camera->SetChangeAgent(changeAgent);
  registration.NotifyListeners(this);
}

void CameraLayout::SetWorldObject(WorldObject* w) {
  worldObject.reset(w);
  registration.NotifyListeners(this);
}

CameraStation* CameraLayout::GetStation(int index) const {
  if (!stations || index < 0 || index >= stations->count()) return nullptr;
  return static_cast<CameraStation*>(stations->idAt(index));
}

// The list can be null after getFrom rejected it, so it is created again with the current agent.
// The station itself keeps the agent it came with until the next SetChangeAgent.
CameraStation* CameraLayout::AddStation(CameraStation* station) {
  if (!stations) {
    stations = std::make_unique<ChangableCollection>(changeAgent);
    stations->SetChangeAgent(changeAgent);
  }
  stations->add(station);
  return station;
}

// Null when the station is not in the list. A station that is returned has left the list, so the
// destructor no longer deletes it.
CameraStation* CameraLayout::RemoveStation(CameraStation* station) {
  if (!stations || !stations->containsSame(station)) return nullptr;
  stations->RemoveQuietly(station);
  return station;
}

RestrictionPlane* CameraLayout::AddRestrictionPlane(RestrictionPlane* plane) {
  if (!restrictionPlanes) {
    restrictionPlanes = std::make_unique<ChangableCollection>(changeAgent);
    restrictionPlanes->SetChangeAgent(changeAgent);
  }
  restrictionPlanes->add(plane);
  return plane;
}

RestrictionPlane* CameraLayout::RemoveRestrictionPlane(RestrictionPlane* plane) {
  if (!restrictionPlanes || !restrictionPlanes->containsSame(plane)) return nullptr;
  restrictionPlanes->RemoveQuietly(plane);
  return plane;
}

CameraStation* CameraLayout::CreateCameraStation(Camera* c) {
  Point3DRandom position(RandomVariable(1.0), RandomVariable(1.0), RandomVariable(1.0));
  auto* station = new CameraStation(position, Point3DDouble(0, 0, 0), angleDeviations, c, changeAgent);
  return AddStation(station);
}

void CameraLayout::SetDefaultStationPrecisions(const Point3DDouble& pd, const Point3DDouble& ad) {
  positionDeviations = pd;
  angleDeviations = ad;
}

// Reaches only what the layout holds at this moment, so an object added later needs its agent from
// its own constructor or from another call.
void CameraLayout::SetChangeAgent(ChangeAgent* agent) {
  changeAgent = agent;
  if (camera) camera->SetChangeAgent(agent);
  if (stations) {
    stations->SetChangeAgent(agent);
    for (int i = 0; i < stations->count(); ++i) static_cast<CameraStation*>(stations->idAt(i))->SetChangeAgent(agent);
  }
  if (restrictionPlanes) {
    restrictionPlanes->SetChangeAgent(agent);
    for (int i = 0; i < restrictionPlanes->count(); ++i)
      static_cast<RestrictionPlane*>(restrictionPlanes->idAt(i))->SetChangeAgent(agent);
  }
}

void CameraLayout::AddListener(RegisteredObject* listener) { registration.AddListener(listener); }

CameraLayout* CameraLayout::SetName(const VString& text) {
  name = std::make_unique<VString>(text);
  return this;
}

// Overwrites this layout's own name when one is read. A header of another class or a short read of
// the version returns the current name unchanged.
VString CameraLayout::ReadNameFromArchive(VArchiver& a) {
  char line[51] = {0};
  a.readLine(line, 50);
  // A leading A selects the text form, where the version is a line of digits; otherwise it is an
  // 8-byte double. The class name starts at the third character in both.
  const bool text = line[0] == 'A';
  if (std::strlen(line) < 2 || std::strcmp(line + 2, "CameraLayout") != 0) return *name;
  a.rawGetChar();
  float version = 0;
  if (text) {
    char number[101] = {0};
    a.readLine(number, 100);
    version = static_cast<float>(std::atof(number));
  } else {
    double v = 0;
    if (a.rawRead(&v, 8) != 8) return *name;
    version = static_cast<float>(v);
  }
  // Version 1.0 has no name. Both branches narrow to float, so a stored 1.1 compares equal to
  // 1.1f.
  if (version >= 1.1f) ModelArchive::ReadInto(a, *name);
  return *name;
}

Extents CameraLayout::GetExtents() const {
  Extents box;
  if (worldObject && worldObject->GetShape()) box = worldObject->GetShape()->GetExtents();
  for (int i = 0; stations && i < stations->count(); ++i)
    box.Include(static_cast<CameraStation*>(stations->idAt(i))->GetPosition());
  return box;
}

void CameraLayout::CreateDefaultLayout() {
  if (!camera || !worldObject || !worldObject->GetShape()) return;
  const Extents box = worldObject->GetShape()->GetExtents();
  const Point3DDouble s = box.GetSize(), c = box.GetCenter();
  const double d = 1.8 * ViewingDistance(camera, s.x(), s.y(), s.z());
  // RandomVariable takes a variance, so the deviation is squared: 0.2 is passed as 0.04.
  auto coordinate = [](double v, double sd) { return RandomVariable(v, sd * sd); };
  for (const double x : {d, -d})
    for (const double y : {d, -d})
      for (const double z : {d, -d}) {
        const Point3DRandom position(coordinate(x, positionDeviations.x()), coordinate(y, positionDeviations.y()),
                                     coordinate(z, positionDeviations.z()));
        AddStation(new CameraStation(position, c, angleDeviations, camera, changeAgent));
      }
  AddRestrictionPlane(
      new RestrictionPlane(Point3DDouble(0, 0, -s.z() / 2), Point3DDouble(0, 0, 1), changeAgent, this));
}

RestrictionPlane* CameraLayout::CreateRestrictionPlane(const Point3DDouble& n) {
  if (!worldObject || !worldObject->GetShape()) return nullptr;
  const Point3DDouble s = worldObject->GetShape()->GetExtents().GetSize();
  // Half the box size against the normal: with a height of 0.5 and normal (0, 0, 1), z becomes 0.5
  // * 1 / -2 = -0.25.
  Point3DDouble p(s.x() * n.x() / -2, s.y() * n.y() / -2, s.z() * n.z() / -2);
  auto* plane = new RestrictionPlane(p, n, changeAgent, this);
  // Only the normal of the plane is used here, so it can be constrained before it joins the list.
  ConstrainPlanePosition(p, plane);
  plane->SetPlanePosition(p);
  return AddRestrictionPlane(plane);
}

double CameraLayout::ViewingDistance(Camera* c, double sizeX, double sizeY, double sizeZ) const {
  RandomVariable f;
  Point2DRandom format;
  c->GetFocalLength(f, 0);
  c->GetFormatSize(format, 0);
  double largest = sizeX;
  if (sizeZ > largest) largest = sizeZ;
  if (sizeY > largest) largest = sizeY;
  const double w = format.x().GetValue(), h = format.y().GetValue();
  return largest * f.GetValue() / std::sqrt(w * w + h * h);
}

// Stops a moving plane at the first plane in the list that is neither parallel in the same sense
// nor skipped by the dot product test. If p lies behind that plane, p becomes its whole point, x
// and y included. With normal (0, 0, 1) at z = -0.25, a p of z = -3 gives -3 + 0.25 = -2.75, below
// 0, so p moves to that plane's point. The result is 1 in every case.
int CameraLayout::ConstrainPlanePosition(Point3DDouble& p, RestrictionPlane* movedPlane) {
  if (!restrictionPlanes) return 1;
  const Point3DDouble m = movedPlane->GetNormal();
  for (int i = 0; i < restrictionPlanes->count(); ++i) {
    auto* q = static_cast<RestrictionPlane*>(restrictionPlanes->idAt(i));
    const Point3DDouble n = q->GetNormal();
    // The cast drops the fraction: perpendicular unit normals give 0 and are skipped, opposite
    // ones give -1 and are tested. The equal-normal test also skips the moved plane itself.
    if ((n.x() == m.x() && n.y() == m.y() && n.z() == m.z()) || static_cast<int>(Dot(m, n)) == 0) continue;
    const Point3DDouble o = q->GetPoint();
    if (Dot(n, p) - Dot(n, o) < 0) p = o;
    break;
  }
  return 1;
}

void CameraLayout::ClampStationToPlane(CameraStation* station, const Point3DDouble& n, const Point3DDouble& o) {
  Point3DRandom position = station->GetPosition();
  const Point3DDouble p(position.x().GetValue(), position.y().GetValue(), position.z().GetValue());
  const double nn = Dot(n, n);
  // A station on the plane or in front of it stays untouched, and a zero normal is refused before
  // the division by its squared length.
  if (!(Dot(n, p) - Dot(n, o) < 0) || !(nn > 0)) return;
  // Foot of the perpendicular, for a normal of any length.
  const double t = (Dot(n, o) - Dot(n, p)) / nn;
  // For z = -4, normal (0, 0, 3) and a plane through the origin, t = 12 / 9 and z becomes -4 + 12
  // / 9 * 3 = 0.
  position.x().Value() = p.x() + t * n.x();
  position.y().Value() = p.y() + t * n.y();
  position.z().Value() = p.z() + t * n.z();
  station->SetPosition(position, 1);
}

void CameraLayout::ClampStationsToPlanes() {
  if (!stations || !restrictionPlanes) return;
  // Planes act in list order, each on the positions left by the planes before it.
  for (int k = 0; k < restrictionPlanes->count(); ++k) {
    auto* plane = static_cast<RestrictionPlane*>(restrictionPlanes->idAt(k));
    for (int i = 0; i < stations->count(); ++i)
      ClampStationToPlane(static_cast<CameraStation*>(stations->idAt(i)), plane->GetNormal(), plane->GetPoint());
  }
}

VObject* CameraLayout::CopyThroughTempFile(CameraLayout* target) { return CloneThroughTempFile(this, target); }

// Pass 0 only reports lists whose counted items differ from their stated count and returns 0; pass
// 1 rebuilds them and logs the new count. Pass 3 collects the stations again. Every pass then
// checks each reached station, and a failure there makes the result 0.
int CameraLayout::Check(VObject* owner, VOrdCollect* log, int pass) {
  int result = 1;
  VString text;
  struct Entry {
    ChangableCollection* list;
    const char* e;
    const char* r;
  };
  const Entry entries[2] = {
      {stations.get(), "e The Camera Layout has %d Stations but reports %d", "r The Camera Layout has been reset with %d Stations."},
      {restrictionPlanes.get(), "e The Camera Layout has %d Restriction Planes but reports %d",
       "r The Camera Layout has been reset with %d Restriction Planes."}};
  if (pass == 0 || pass == 1) {
    for (const Entry& e : entries) {
      if (!e.list) continue;
      const int n = CountItems(e.list), c = e.list->count();
      if (n == c) continue;
      if (pass == 0) {
        Log(log, text.prints(e.e, n, c));
        result = 0;
      } else {
        RebuildCollection(e.list);
        Log(log, text.prints(e.r, e.list->count()));
      }
    }
  }
  if (pass == 3) RebuildStations(owner, log);
  VOrdCollect ours;
  ReachedStations(owner, ours);
  for (int i = 0; i < ours.count(); ++i)
    if (!static_cast<CameraStation*>(ours.idAt(i))->Check(owner, log, pass)) result = 0;
  return result;
}

void CameraLayout::ReachedStations(VObject* owner, VOrdCollect& out) const {
  // The live stations this layout holds and those the project's photographs use; never
  // one that only another project (or a project that failed to read) reaches.
  auto reach = [&](CameraStation* s) {
    if (!s || !CameraStation::IsLive(s) || out.containsSame(s)) return;
    // A station listed by another live layout is left to that layout, even if a photograph of this
    // project uses it.
    for (CameraLayout* l : Members().Items())
      if (l != this && l->stations && l->stations->containsSame(s)) return;
    out.add(s);
  };
  if (stations)
    for (int i = 0; i < stations->count(); ++i) reach(dynamic_cast<CameraStation*>(stations->idAt(i)));
  if (auto* project = dynamic_cast<Project*>(owner)) {
    VOrdCollect* photos = project->GetPhotoCollection()->GetPhotographs();
    for (int i = 0; i < photos->count(); ++i)
      if (auto* photo = dynamic_cast<Photograph*>(photos->idAt(i))) reach(photo->GetCameraStation());
  }
}

// Compares counts only: if 3 stations are listed and 5 are reached, the 5 replace the list; equal
// counts change and log nothing.
void CameraLayout::RebuildStations(VObject* owner, VOrdCollect* log) {
  VOrdCollect ours;
  ReachedStations(owner, ours);
  const int c = stations ? stations->count() : 0;
  if (ours.count() == c) return;
  if (stations)
    stations->reset();
  else
    stations = std::make_unique<ChangableCollection>();
  stations->ReplaceContents(ours);
  VString text;
  Log(log, text.prints("r Camera Layout has rebuilt collection of %d Stations.", stations->count()));
}

// getFrom must read in this same order, and a change of the format needs a new version number in
// both methods.
void CameraLayout::putTo(VArchiver& a) const {
  a.putDouble(1.4);
  a.putObject(name.get(), 0);
  a.putObject(camera, 0);
  a.putObject(stations.get(), 0);
  a.putObject(worldObject.get(), 0);
  a.putObject(restrictionPlanes.get(), 0);
}

void CameraLayout::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, CameraLayoutCls, 1.0, 1.4);
  if (v > 1.0) ModelArchive::ReadInto(a, *name);
  camera = ModelArchive::Read<Camera>(a);
  stations.reset(ModelArchive::ReadOwned<ChangableCollection>(a));
  // A list with an element of another type is dropped whole, since the rest of the class casts
  // elements without a check.
  if (!ModelArchive::OwnedElementsAre<CameraStation>(a, stations.get())) stations.reset();
  worldObject.reset();
  // Version 1.3 has no world object in the stream, so reading one there would consume the planes
  // that follow.
  if (v != 1.3) worldObject.reset(ModelArchive::ReadOwned<WorldObject>(a));
  restrictionPlanes.reset(ModelArchive::ReadOwned<ChangableCollection>(a));
  if (!ModelArchive::OwnedElementsAre<RestrictionPlane>(a, restrictionPlanes.get())) restrictionPlanes.reset();
  // The planes need their layout again, because it is the layout that limits their moves.
  if (restrictionPlanes)
    for (int i = 0; i < restrictionPlanes->count(); ++i)
      static_cast<RestrictionPlane*>(restrictionPlanes->idAt(i))->SetCameraLayout(this);
}
