/*
 * Loads a PLG object through the renderer's shape library, exchanges y and z of its vertices and
 * builds a ThreeDShape from its polygons. The getters load the file at the first need, and a
 * non-null object marks that this has happened. ReadExtraSections goes on from where RenderLoadPlg
 * left the stream, so it must run after it on the same open file. The constructors and the
 * destructor keep a count of live readers that decides when the library is started and shut down.
 */
#include "Tarquil/exchange/PlgFileReader.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "Tarquil/exchange/TextNumbers.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Folders.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/model/PolygonData.h"
#include "Tarquil/model/ThreeDShape.h"
#include "platform/shapelib/ShapeLibrary.h"

VCLASS_DEFINE(PlgFileReader, VObject)

namespace {

constexpr int kLineBuffer = 1000;
constexpr int kPolygonIndices = 8;
int liveReaders = 0;

void ReaderBorn() {
  if (liveReaders++ == 0) RenderInit(40, 800);
}

void ReaderGone() {
  if (--liveReaders == 0) RenderShutdown();
}

// Reads "count" integers at the start of the line, as a scan of "%d %d ..." would;
// the number of them read.
int ScanInts(const char* line, long* values, int count) {
  std::string_view rest(line);
  for (int i = 0; i < count; ++i) {
    size_t k = 0;
    while (k < rest.size() && IsBlank(rest[k])) ++k;
    rest.remove_prefix(k);
    // from_chars accepts no plus sign and, unlike scanf, skips no blanks, so both are removed
    // first.
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    long v = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    // Stops at the first word that is no number or does not fit a long: "3 x 5" gives 1, with only
    // values[0] set.
    if (r.ec != std::errc()) return i;
    values[i] = v;
    rest.remove_prefix(static_cast<size_t>(r.ptr - rest.data()));
  }
  return count;
}

// "%s %d": a word, then a number; the number or nothing.
bool ScanWordCount(const char* line, long& count) {
  const char* p = line;
  while (*p && IsBlank(*p)) ++p;
  if (!*p) return false;
  while (*p && !IsBlank(*p)) ++p;
  return ScanInts(p, &count, 1) == 1;
}

// The current directory for the life of the object, restored afterwards.
class DirectoryKeeper {
 public:
  // If the current directory cannot be found out, error stays set and the destructor restores
  // nothing.
  DirectoryKeeper() { saved = std::filesystem::current_path(error); }
  ~DirectoryKeeper() {
    if (!error) std::filesystem::current_path(saved, error);
  }
  void ChangeTo(const std::string& directory) {
    std::error_code ignored;
    // A failed change is ignored, and a relative path is then taken from the directory that was
    // current before.
    if (!directory.empty()) std::filesystem::current_path(directory, ignored);
  }

 private:
  std::filesystem::path saved;
  std::error_code error;
};

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

}  // namespace

PlgFileReader::PlgFileReader() { ReaderBorn(); }

PlgFileReader::PlgFileReader(const VString& p) : path(p) { ReaderBorn(); }

PlgFileReader::~PlgFileReader() {
  if (object) RenderFreeObject(object);
  ReaderGone();
}  // the shape belongs to the caller

void PlgFileReader::LoadWhenNeeded() {
  if (!object && !path.isEmpty()) LoadPlg();
}

void PlgFileReader::LoadPlg() {
  // Comes before fopen so that a relative path is found. The current directory belongs to the
  // whole process, and the destructor restores it on a throw as well as on a return.
  DirectoryKeeper directory;
  directory.ChangeTo(ProgramFilesDirectory());
  FileCloser file{std::fopen(path.c_str(), "r")};
  if (!file.file) throw FileException(FileException::generic);
  // On a repeated call the earlier object is freed only once the file has opened, so a missing
  // file leaves it in place.
  if (object) RenderFreeObject(object);
  object = RenderLoadPlg(file.file);
  if (!object) {
    const std::string name = std::filesystem::path(path.str()).filename().string();
    WarnUser(404, name.c_str(), "PLG");
    throw FileException(FileException::generic);
  }
  // object is set by now, so the LoadWhenNeeded inside GetNumberOfPoints does not start a second
  // load.
  const int n = GetNumberOfPoints();
  for (int i = 0; i < n; ++i) {
    long x = 0, y = 0, z = 0;
    RenderGetVertex(object, i, &x, &y, &z);
    Point3DDouble v(x, y, z);
    v.swapYZ();
    CALIB3_ASSERT_TEXT(object && i < GetNumberOfPoints(), "object && i < GetNumberOfPoints()");
    // The exchange is written back into the object: 1, 2, 3 is stored as 1, 3, 2. GetShape
    // therefore takes the vertices as they are and must not exchange them again.
    RenderSetVertex(object, i, static_cast<long>(v.x()), static_cast<long>(v.y()), static_cast<long>(v.z()));
  }
  ReadExtraSections(file.file);
}

int PlgFileReader::ReadExtraSections(std::FILE* stream) {
  char line[kLineBuffer];
  long n = 0;
  // The pairs are read only to get past them. A line that does not fit ends the loop but is used
  // up, so the header of the extra points is expected on the line after it.
  if (std::fgets(line, sizeof line, stream) && ScanWordCount(line, n)) {
    long pair[2];
    for (long i = 0; i < n; ++i)
      if (!std::fgets(line, sizeof line, stream) || ScanInts(line, pair, 2) != 2) break;
  }
  extraPoints.clear();
  extraPointCount = 0;
  long declared = 0;
  if (!std::fgets(line, sizeof line, stream) || !ScanWordCount(line, declared)) return 0;
  for (long i = 0; i < declared; ++i) {
    long xyz[3];
    if (!std::fgets(line, sizeof line, stream) || ScanInts(line, xyz, 3) != 3) break;
    extraPoints.emplace_back(xyz[0], xyz[1], xyz[2]);
  }
  // The points that are there: a section cut short counts only what it holds.
  extraPointCount = static_cast<int>(extraPoints.size());
  return 1;
}

ThreeDShape* PlgFileReader::GetShape() {
  if (shape) return shape;
  LoadWhenNeeded();
  if (!object) return nullptr;
  int vertexCount = 0, polygonCount = 0;
  RenderGetObjectInfo(object, &vertexCount, &polygonCount);
  auto result = std::make_unique<ThreeDShape>(path);
  result->BeginBuilding();
  for (int i = 0; i < polygonCount; ++i) {
    int colour = 0, count = 0;
    int indices[kPolygonIndices];
    RenderGetPolygon(object, i, &colour, &count, indices, kPolygonIndices);
    auto* face = new PolygonData;
    face->SetColourCode(colour);
    // Should count exceed the 8 indices the buffer holds, the corners beyond them are left out.
    for (int k = 0; k < count && k < kPolygonIndices; ++k) {
      long x = 0, y = 0, z = 0;
      RenderGetVertex(object, indices[k], &x, &y, &z);
      face->AddPoint(new Point3DDouble(x, y, z));
    }
    result->AddFeature(face);
  }
  result->NameVertices();
  result->EndBuilding();
  // Released only when complete, so an exception before this point destroys the unfinished shape
  // and leaves the member null.
  shape = result.release();
  return shape;
}

int PlgFileReader::GetExtraPointCount() {
  LoadWhenNeeded();
  return extraPointCount;
}

void PlgFileReader::GetExtraPoint(int index, double& x, double& y, double& z) {
  LoadWhenNeeded();
  x = y = z = 0;
  if (index < 0 || index >= static_cast<int>(extraPoints.size())) return;
  x = extraPoints[index].x();
  y = extraPoints[index].y();
  z = extraPoints[index].z();
}

int PlgFileReader::GetNumberOfPoints() {
  LoadWhenNeeded();
  // Without a path nothing is loaded and object is still null. GetShape returns null in that case,
  // but here an object is required.
  CALIB3_ASSERT(object);
  int vertexCount = 0, polygonCount = 0;
  RenderGetObjectInfo(object, &vertexCount, &polygonCount);
  return vertexCount;
}
