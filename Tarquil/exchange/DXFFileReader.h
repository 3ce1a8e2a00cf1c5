#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VString.h"

class GeomPoint;
class ThreeDShape;

// Reader of the ENTITIES section of an ASCII DXF drawing into a shape: POINT entities
// become named points "_dxf<n>", LINE entities lines, 3DFACE entities triangles (a
// fourth corner is ignored) and TEXT entities name the nearest named point. Other
// entities are skipped; coordinates are taken as they stand.
//
//   DXFFileReader reader(path);
//   int truncated = 0;
//   ThreeDShape* shape = reader.GetShape(&truncated);  // the caller owns it, or null
//
// A damaged file gives no shape; nothing is shown to the user here.
class DXFFileReader : public VObject {
 public:
  // Entities converted at most before the reader stops (the one passing it stays).
  static constexpr int kFeatureLimit = 2500;
  // Groups kept of one entity; the rest of a longer one is read and dropped (an entity
  // of a kind that is converted is then damaged).
  static constexpr size_t kMaxEntityGroups = 1000;

  // One group: the group code and the first word of its value line.
  using Group = std::pair<int, std::string>;
  using Entity = std::vector<Group>;

  explicit DXFFileReader(const VString& path);
  DXFFileReader(const DXFFileReader&) = delete;
  DXFFileReader& operator=(const DXFFileReader&) = delete;
  ~DXFFileReader() override;

  // Reads the file on the first call. A new shape owned by the caller, or null when
  // nothing usable was read; *truncated is 1 when the feature limit cut the file.
  ThreeDShape* GetShape(int* truncated);
  ThreeDShape* GetShape(int& truncated) { return GetShape(&truncated); }

  // The steps of the reading, on the open file.
  int ReadGroup(int* code, std::string& value);
  // One entity; nullopt at the end of the file (the entity then in progress is dropped).
  // At most kMaxEntityGroups groups; EntityCut() tells whether the last one had more.
  std::optional<Entity> ReadEntity();
  bool EntityCut() const { return entityCut; }
  int FindEntitiesSection();
  // Stops reading at the entity that passes the feature limit.
  int ReadEntities(int* truncated);
  // Vertex i of the entity from the codes 10+i, 20+i, 30+i; 1 when all three occur.
  static int ReadVertex(Point3DDouble& point, int vertex, const Entity& entity);
  // Gives the texts to the nearest named points of the shape being read.
  void NameTextPoints();

 private:
  void Read();
  int ConvertPoint(const Entity& entity);
  int ConvertLine(const Entity& entity);
  int ConvertFace(const Entity& entity);
  int ConvertText(const Entity& entity);

  std::vector<std::pair<Point3DDouble, VString>> textPoints;  // position and text
  int pointCounter = 0;
  std::optional<Group> pendingGroup;
  std::FILE* file = nullptr;
  int faceColour = 0;
  std::unique_ptr<ThreeDShape> building;  // the shape while it is read
  ThreeDShape* shape = nullptr;
  VString path;
  bool read = false;
  bool entityCut = false;
  int stopped = 0;
};
