/*
 * Writes a project's points, lines and faces as one VRML 1.0 scene, with a JPEG beside it for a
 * textured face. Write reads the options, numbers the points that have a position, prints their
 * coordinates and then the sections, which refer to points by those numbers. Faces are first
 * paired with a photograph and measured, so that an average scale is known before WriteFace
 * chooses between texture and plain colour. Output goes through PrintLine, which shares the file
 * and indent members, into temporary files that replace an earlier export only when
 * OutputFiles::Commit runs at the end.
 */
#include "Tarquil/exchange/VRMLFileWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <locale.h>

#include "Tarquil/exchange/TextNumbers.h"
#include "Tarquil/exchange/TextureExtract.h"
#include "Tarquil/exchange/TexturedFacePhoto.h"
#include "Tarquil/exchange/VRMLExportOptions.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Line.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/BasicAffine.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(VRMLFileWriter, VObject)

namespace {

// The text of a VRML string field: a double quote or a backslash is escaped by a
// backslash, as a file name may hold either.
std::string QuotedText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

constexpr int kStringConvert = 25;
constexpr int kStringPoints = 26;
constexpr int kStringFeatures = 28;
constexpr int kStringExportVRML = 649;
constexpr int kStringPhotoUnreadable = 652;
// 64 hue steps times 64 saturation steps; AddToHistogram and HistogramPeakColour pack and unpack
// the bin number with the same 64.
constexpr int kHistogramBins = 4096;
constexpr int kTextureSaveQuality = 95;
// The colour of a face that yields no pixels, and the lightness of an empty histogram bin.
constexpr double kMidGrey = 0.5;

// Numbers in the file always take a decimal point, whatever the user's locale.
class CNumericLocale {
 public:
  CNumericLocale() {
    locale_t copy = duplocale(LC_GLOBAL_LOCALE);
    // On success newlocale takes over the copy, so the copy is freed separately only when the call
    // fails. Categories other than the numeric one stay as in the global locale.
    if (copy) c = newlocale(LC_NUMERIC_MASK, "C", copy);
    if (!c && copy) freelocale(copy);
    // uselocale changes the calling thread only. If no locale could be made, c stays null and the
    // destructor has nothing to undo.
    if (c) previous = uselocale(c);
  }
  ~CNumericLocale() {
    if (c) {
      // The old locale must be back in use before this one is freed, as a locale in use may not be
      // freed.
      uselocale(previous);
      freelocale(c);
    }
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t c = locale_t(0);
  locale_t previous = LC_GLOBAL_LOCALE;
};

// Gives a finished temporary file the mode a newly created file would have (mkstemp
// made it private) and renames it over the target.
void Publish(const std::string& temp, const std::string& target) {
  // The umask can only be read by setting it, so it is set to 0 and put straight back. A mask of
  // 022 gives the file mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  // Done before the rename, so the target never appears under its final name with the private
  // mode.
  chmod(temp.c_str(), 0666 & ~mask);
  if (std::rename(temp.c_str(), target.c_str()) != 0) throw FileException(FileException::CauseFromErrno(errno), target);
}

// The point must be marked on the photograph, or the assertion fails; callers have to pick a
// photograph that shows the point.
Point2DDouble MarkPosition(ObjectPoint* op, Photograph* photo) {
  MarkedPoint* mp = op->FindMarkedPoint(photo);
  CALIB3_ASSERT_TEXT(mp, "mp");
  const Point2DRandom p = mp->GetPosition();
  return Point2DDouble(p.x().Value(), p.y().Value());
}

// Whether pixel (x, y) lies in the triangle, tested at the pixel's centre with the
// even-odd rule.
bool PixelInTriangle(const long (&xs)[3], const long (&ys)[3], long x, long y) {
  const double px = x + 0.5, py = y + 0.5;
  bool inside = false;
  // Counts the edges that cross the pixel's row to the right of its centre; an odd count means
  // inside. For corners (0,0), (4,0), (0,4) and pixel (1,1), the centre is (1.5, 1.5): the left
  // edge crosses at 0 and doesn't count, the slanted one crosses at 2.5 and does, so the pixel is
  // inside.
  for (int i = 0, j = 2; i < 3; j = i++) {
    // True only when the two ends lie on different sides of py, so ys[j] - ys[i] below can't be
    // zero and horizontal edges are skipped.
    if ((ys[i] > py) != (ys[j] > py)) {
      const double cross = double(xs[j] - xs[i]) * (py - ys[i]) / double(ys[j] - ys[i]) + xs[i];
      if (px < cross) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

// The VRML file and its textures under temporary names in the target's directory;
// Commit renames them all over their targets, and whatever is left uncommitted is
// removed.
class VRMLFileWriter::OutputFiles {
 public:
  explicit OutputFiles(const std::string& target) : target(target) {
    const size_t slash = target.find_last_of('/');
    dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file sits in the target's own directory because rename can't move a file
    // between file systems.
    temp = classlib::MakeTempFile(dir, "." + base + ".");
    // A failure leaves file null, which Write tests through Get; the destructor still removes a
    // temporary file that was made but couldn't be opened.
    if (!temp.empty()) file = std::fopen(temp.c_str(), "w");
  }
  ~OutputFiles() {
    if (file) std::fclose(file);
    // After a complete Commit temp is empty and the list of textures too, so nothing is removed.
    // After an exception this clears away what wasn't renamed yet.
    if (!temp.empty()) std::remove(temp.c_str());
    for (const auto& texture : textures) std::remove(texture.first.c_str());
  }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  std::FILE* Get() const { return file; }
  // A temporary file for the texture file `name` beside the VRML file, or "" when none
  // can be made. It is renamed at the commit only once KeepTexture has taken it.
  std::string MakeTexture(const std::string& name) {
    return classlib::MakeTempFile(dir, "." + name.substr(0, name.rfind('.')) + ".", ".jpg");
  }
  // The texture's image has been written whole to the temporary file.
  void KeepTexture(const std::string& tempPath, const std::string& name) {
    textures.emplace_back(tempPath, dir + name);
  }
  // Closes and renames; throws FileException when the file could not be written whole.
  void Commit() {
    // The error flag has to be read before fclose, which ends the stream. The result of fclose
    // counts as well, since the last buffered text is written there and may fail. Clearing file
    // keeps the destructor from closing it twice.
    const bool written = std::ferror(file) == 0;
    const int closed = std::fclose(file);
    file = nullptr;
    if (!written || closed != 0) throw FileException(FileException::diskFull, target);
    // Textures go first, so the new VRML file isn't put in place before the pictures it names. An
    // entry leaves the list only after its rename; if one throws, the destructor removes the
    // remaining temporary files, while textures already renamed stay.
    while (!textures.empty()) {
      Publish(textures.front().first, textures.front().second);
      textures.erase(textures.begin());
    }
    Publish(temp, target);
    temp.clear();
  }

 private:
  std::string target;
  std::string dir;  // of the target, ending in '/' ("." when the target has none)
  std::string temp;
  std::FILE* file = nullptr;
  std::vector<std::pair<std::string, std::string>> textures;  // temporary path, path
};


VRMLFileWriter::VRMLFileWriter() = default;

VRMLFileWriter::VRMLFileWriter(Project* proj, const std::string& path, VRMLExportOptions* options,
                               VOrdCollect* selection)
    : selectedFaces(selection), optionsDialog(options), outputPath(path), project(proj) {}

VRMLFileWriter::~VRMLFileWriter() {
  if (file) std::fclose(file);
}

// Returns 1 when the requested sections were written, and 0 when the point index couldn't be built
// or a section found nothing to write. Failures of the output file are thrown as FileException
// instead.
int VRMLFileWriter::Write() {
  CALIB3_ASSERT_TEXT(optionsDialog, "optionsDialog");
  optionsDialog->GetOptions(&writePoints, &writeLines, &writeFaces, &counterClockwise, &textureQuality,
                            extractorOrderText, &selectedFaceMode, &otherFaceMode);
  WaitCursor busy;
  Progress overall(kStringExportVRML, 1, 5);
  pointIndex.clear();
  // Runs before any file is made, so a failure here leaves the disk untouched. With no section
  // requested the index stays empty and the coordinate list is written without points.
  if ((writePoints || writeLines || writeFaces) && !BuildPointIndex(0, nullptr)) return 0;

  overall.SetValue(1);
  OutputFiles output(outputPath);
  if (!output.Get()) throw FileException(FileException::generic);
  // The guards clear pending and file on every way out, exceptions included. Locals are destroyed
  // in reverse order, so both members are null before output closes its stream; otherwise the
  // writer's destructor would close the same stream again.
  struct Forget {
    OutputFiles*& o;
    ~Forget() { o = nullptr; }
  } forget{pending};
  pending = &output;
  CNumericLocale numbers;
  struct Detach {
    std::FILE*& f;
    ~Detach() { f = nullptr; }
  } detach{file};
  file = output.Get();
  indent = 0;

  WriteHeader();
  PrintLine("Coordinate3 {");
  ++indent;
  PrintLine("point [");
  ++indent;
  {
    // The list must come in the same order as in BuildPointIndex. A point without a position is
    // skipped in both loops, so a point's number equals its place in this list, which the
    // coordIndex entries rely on.
    std::unique_ptr<VOrdCollect> points(project->GetAllObjectPoints());
    const int count = points->count();
    Progress progress(kStringPoints, 1, count);
    for (int i = 1; i <= count; ++i) {
      if (const Point3DRandom* p = GetPointCoordinates(static_cast<ObjectPoint*>(points->idAt(i - 1))))
        WritePoint(*p, i >= count ? ' ' : ',');
      progress.SetValue(i);
    }
  }
  --indent;
  PrintLine("] # end of point");
  --indent;
  PrintLine("} #end of coord3");

  overall.SetValue(2);
  // A requested section that writes no entry sets stop, and the sections after it are left out.
  // The closing brace is still printed and the file still committed; only the return value tells
  // the caller.
  int stop = 0;
  if (writeFaces) stop = WriteFaces();
  overall.SetValue(3);
  if (!stop && writeLines) stop = WriteLineSet();
  overall.SetValue(4);
  if (!stop && writePoints) stop = WritePointSet();
  // Closes the Separator that WriteHeader opened; WriteHeader leaves indent at 1 for this reason.
  --indent;
  PrintLine("} #EOF");
  overall.SetValue(5);  // a cancel here still keeps the previous export
  output.Commit();
  return stop == 0 ? 1 : 0;
}

// Prints one line after indent tabs and adds the line end itself. The format follows printf, so
// text that comes from outside has to be passed as an argument, as WriteTexturedFace does with the
// file name.
void VRMLFileWriter::PrintLine(const char* format, ...) {
  for (int i = 0; i < indent; ++i) std::fputc('\t', file);
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
}

// Numbers the points that have a position from 0 upwards and stores their coordinates, moved by
// the active transform if there is one. An invalid transform, or a point that fails to be computed
// or transformed, ends the work with 0. With wantTextHeight set it also derives a text height from
// the diagonal of the box around the points.
int VRMLFileWriter::BuildPointIndex(int wantTextHeight, double* textHeight) {
  BasicAffine* transform = project->GetActiveTransform();
  if (transform && !transform->IsValid()) return 0;
  std::unique_ptr<VOrdCollect> points(project->GetAllObjectPoints());
  Progress progress(kStringConvert, 1, points->count());
  // The bounds start inside out, so the first point sets both. Without a point they would give a
  // huge diagonal, which is why any is tested below.
  double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
  bool any = false;
  long next = 0;
  for (int i = 0; i < points->count(); ++i) {
    auto* op = static_cast<ObjectPoint*>(points->idAt(i));
    if (op && op->CanComputeApproximation(0)) {
      Point3DRandom position;
      if (!op->GetApproximation(position)) return 0;
      if (transform && !transform->TransformPoint(position)) return 0;
      if (wantTextHeight) {
        for (int k = 0; k < 3; ++k) {
          low[k] = std::min(low[k], position.element(k + 1).Value());
          high[k] = std::max(high[k], position.element(k + 1).Value());
        }
        any = true;
      }
      // next advances for each entry of the list, not for each distinct point. If a point were
      // listed twice it would keep the later number, and Write would print it twice, so the
      // numbers after it still fit.
      pointIndex.insert_or_assign(op, IndexEntry{next++, position});
    }
    progress.SetValue(i + 1);
  }
  if (wantTextHeight && textHeight) {
    double diagonal = 0;
    if (any)
      for (int k = 0; k < 3; ++k) diagonal += (high[k] - low[k]) * (high[k] - low[k]);
    const double ratio =
        preferences ? preferences->Get(kSettingDxfNumHeightRatio) : kSettingDxfNumHeightRatio.defaultValue;
    *textHeight = std::sqrt(diagonal) * ratio;
  }
  return 1;
}

// -1 stands for a point that has no entry. Callers must test for it, because -1 in a coordIndex
// list ends the line or face.
long VRMLFileWriter::GetPointIndex(ObjectPoint* point) const {
  auto it = pointIndex.find(point);
  return it == pointIndex.end() ? -1 : it->second.index;
}

const Point3DRandom* VRMLFileWriter::GetPointCoordinates(ObjectPoint* point) const {
  auto it = pointIndex.find(point);
  return it == pointIndex.end() ? nullptr : &it->second.coordinates;
}

void VRMLFileWriter::WriteHeader() {
  indent = 0;
  // The format requires this to be the first line of the file, starting in the first column, hence
  // indent 0 before it.
  PrintLine("#VRML V1.0 ascii\n");
  PrintLine("Separator {");
  indent = 1;
  PrintLine("DEF SceneInfo Info {");
  indent = 2;
  PrintLine("string \"Created by Karvin Systems' Velmaro\"");
  indent = 1;
  PrintLine("}");
  if (writeFaces) {
    PrintLine("ShapeHints {");
    indent = 2;
    // Must agree with the corner order that WriteFaceSet prints, since viewers tell the front of a
    // face from it.
    PrintLine(counterClockwise ? "vertexOrdering  COUNTERCLOCKWISE" : "vertexOrdering  CLOCKWISE");
    indent = 1;
    PrintLine("}");
    PrintLine("Material {");
    indent = 2;
    PrintLine("ambientColor 0.9 0.9 0.9");
    indent = 1;
    PrintLine("}");
  }
}

void VRMLFileWriter::WritePoint(const Point3DRandom& p, char separator) {
  PrintLine("%lf %lf %lf%c", p.x().Value(), p.y().Value(), p.z().Value(), separator);
}

int VRMLFileWriter::WriteLineSet() {
  PrintLine("IndexedLineSet {");
  ++indent;
  PrintLine("coordIndex [");
  ++indent;
  FeatureCollection* features = project->GetFeatureCollection();
  Progress progress(kStringFeatures, 1, features->count());
  bool written = false;
  for (int i = 0; i < features->count(); ++i) {
    VObject* f = features->idAt(i);
    // One line written is enough for success. Lines with an unusable end are passed over, and only
    // a set without any line returns 1.
    if (f && f->isA(LineCls) && WriteLine(static_cast<Line*>(f)) == 0) written = true;
    progress.SetValue(i + 1);
  }
  --indent;
  PrintLine("] # end of coordIndex");
  --indent;
  PrintLine("} # end of IndexedLineSet");
  return written ? 0 : 1;
}

int VRMLFileWriter::WriteLine(Line* line) {
  long index[2];
  for (int k = 0; k < 2; ++k) {
    ObjectPoint* op = line->GetPoint(k);
    if (!op || !op->CanComputeApproximation(0)) return 1;
    index[k] = GetPointIndex(op);
    if (index[k] < 0) return 1;
  }
  // The -1 ends this line, so the next pair of numbers starts a new one instead of continuing it.
  PrintLine("%ld, %ld, -1,", index[0], index[1]);
  return 0;
}

int VRMLFileWriter::WritePointSet() {
  PrintLine("PointSet {");
  ++indent;
  // -1 means all coordinates from startIndex on, so the set shows the whole Coordinate3 list
  // without naming points.
  PrintLine("startIndex 0 numPoints -1");
  --indent;
  PrintLine("}");
  return 0;
}

int VRMLFileWriter::WriteFaces() {
  double pixelsPerUnit = 0;
  // The faces are gathered completely first, because the average scale passed to WriteFace needs
  // the measurements of them all.
  std::vector<std::unique_ptr<TexturedFacePhoto>> faces = CollectFaces(&pixelsPerUnit);
  Progress progress(kStringFeatures, 1, int(faces.size()));
  bool written = false;
  for (size_t i = 0; i < faces.size(); ++i) {
    // The number is the place in the gathered list, from 1, and also names the texture file. A
    // face that is skipped uses up its number, so texture names may have gaps.
    if (WriteFace(faces[i].get(), pixelsPerUnit, int(i + 1)) == 0) written = true;
    progress.SetValue(int(i + 1));
  }
  return written ? 0 : 1;
}

std::vector<std::unique_ptr<TexturedFacePhoto>> VRMLFileWriter::CollectFaces(double* pixelsPerUnit) {
  std::vector<std::unique_ptr<TexturedFacePhoto>> faces;
  *pixelsPerUnit = 0;
  int n = 0;
  FeatureCollection* features = project->GetFeatureCollection();
  for (int i = 0; i < features->count(); ++i) {
    VObject* f = features->idAt(i);
    if (!f || !f->isA(SurfaceElementCls)) continue;
    faces.push_back(MakeFacePhoto(static_cast<SurfaceElement*>(f)));
    const TexturedFacePhoto& entry = *faces.back();
    // MakeFacePhoto measures only faces in texture mode; the others have length 0 and stay out of
    // the average. Scales of 100 and 300 pixels per unit give 200. Without a measured face the
    // result is 0, and WriteFace then falls back on colour.
    if (entry.GetModelEdgeLength() > 1e-10) {
      *pixelsPerUnit += entry.GetPhotoEdgeLength() / entry.GetModelEdgeLength();
      ++n;
    }
  }
  if (n > 1) *pixelsPerUnit /= n;
  return faces;
}

void VRMLFileWriter::BuildExtractorOrder() {
  extractorOrder = std::make_unique<VOrdCollect>();
  PhotoCollection* photos = project->GetPhotoCollection();
  size_t start = 0;
  for (;;) {
    const size_t comma = extractorOrderText.find(',', start);
    const std::string piece = extractorOrderText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const long number = LeadingLong(piece);
    // Zero, negative numbers and numbers beyond the int range are dropped, as are numbers with no
    // photograph. The text "3,1" puts photograph 3 before photograph 1.
    if (number > 0 && number <= 0x7fffffffL)
      if (Photograph* p = photos->FindPhotographByNumber(int(number))) extractorOrder->add(p);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

std::unique_ptr<TexturedFacePhoto> VRMLFileWriter::MakeFacePhoto(SurfaceElement* face) {
  // The order is built for the first face and then kept by the writer.
  if (!extractorOrder) BuildExtractorOrder();
  Photograph* chosen = nullptr;
  for (int i = 0; i < extractorOrder->count() && !chosen; ++i) {
    auto* p = static_cast<Photograph*>(extractorOrder->idAt(i));
    // Starts at 1, so a photograph is taken only if the call itself reports 0. The first match in
    // the order of preference ends the search.
    int notMarked = 1;
    if (face->FacesPhotograph(p, &notMarked) == 1 && notMarked == 0) chosen = p;
  }
  // Mode 0 makes WriteFace pass the face over, so the null photograph is never sampled.
  if (!chosen) return std::make_unique<TexturedFacePhoto>(nullptr, face, 0);
  // Without a selection list every face takes the mode for the others.
  const int mode = selectedFaces && selectedFaces->containsSame(face) ? selectedFaceMode : otherFaceMode;
  auto entry = std::make_unique<TexturedFacePhoto>(chosen, face, mode);
  if (mode == 2) entry->ScoreFacePhoto();
  return entry;
}

int VRMLFileWriter::WriteFace(TexturedFacePhoto* entry, double pixelsPerUnit, int faceNumber) {
  SurfaceElement* face = entry->GetFace();
  if (!face || entry->GetMode() == 0 || face->GetNumberOfPoints() < 3) return 1;
  // The corners must have numbers before anything is printed, because WriteFaceSet prints them
  // untested.
  for (int i = 0; i < 3; ++i)
    if (GetPointIndex(face->GetPoint(i)) < 0) return 1;
  double textureWidth = 0;
  // One scale for the whole model gives textures of equal detail, whichever photograph they come
  // from. An edge of 2 units at 100 pixels per unit and quality 1.5 asks for 300 pixels; below 2
  // pixels the face gets a colour.
  if (entry->GetMode() == 2) textureWidth = entry->GetModelEdgeLength() * pixelsPerUnit * textureQuality;
  if (textureWidth < 2.0 || entry->GetMode() == 1) return WriteColouredFace(entry, faceNumber);
  // WriteTexturedFace prints nothing before its last possible failure return, so the coloured face
  // can follow without leaving half a node in the file.
  if (WriteTexturedFace(entry, pixelsPerUnit, faceNumber, textureWidth) != 0) WriteColouredFace(entry, faceNumber);
  return 0;
}

int VRMLFileWriter::WriteTexturedFace(TexturedFacePhoto* entry, double, int faceNumber, double textureWidth) {
  SurfaceElement* face = entry->GetFace();
  CALIB3_ASSERT_TEXT(face, "sel");
  // Interpolates when the texture is wider than 0.7 times the edge on the photograph. For an edge
  // of 100 pixels that starts above 70.
  const int bilinear = entry->GetPhotoEdgeLength() * 0.7 < textureWidth ? 1 : 0;
  // Limited before the cast, since converting a double beyond the int range is undefined.
  const int width = textureWidth < 1e9 ? int(textureWidth) : 1000000000;
  VOrdCollect faces;
  faces.add(face);
  TextureExtract extract(entry->GetPhoto(), &faces, nullptr, 0.0, width, bilinear, 1);
  if (!extract.Run()) return 1;
  std::unique_ptr<Image> texture(extract.GetImage());
  if (!texture) return 1;
  const std::string name = MakeTextureFileName(faceNumber);
  // Written under a temporary name, which the finished file's commit renames; a texture
  // that could not be saved leaves no file, so an earlier export's texture stays.
  const std::string temp = pending ? pending->MakeTexture(name) : name;
  if (temp.empty()) return 1;
  texture->SetFileName(VPathString(temp));
  if (texture->Save(-1, kTextureSaveQuality) != 0) {
    // KeepTexture hasn't taken the file yet, so OutputFiles wouldn't remove it.
    if (pending) std::remove(temp.c_str());
    return 1;  // a VRML face without its picture is no use
  }
  if (pending) pending->KeepTexture(temp, name);
  texture.reset();
  int ids[3];
  Point2DDouble uv[3];
  extract.GetMappingInfo(nullptr, nullptr, nullptr, nullptr, ids, uv);
  PrintLine("Separator {");
  ++indent;
  PrintLine("Texture2 { filename \"%s\" }", QuotedText(name).c_str());
  // The extractor counts v from the first row downwards, VRML from the bottom up, hence 1 - v:
  // 0.25 becomes 0.75. The three pairs stand in corner order 0, 1, 2, which the textureCoordIndex
  // of WriteFaceSet refers to.
  PrintLine("TextureCoordinate2 { point [%lf %lf, %lf %lf, %lf %lf] }", uv[0].x(), 1 - uv[0].y(), uv[1].x(),
            1 - uv[1].y(), uv[2].x(), 1 - uv[2].y());
  WriteFaceSet(face, 1);
  --indent;
  PrintLine("} #end %d", faceNumber);
  return 0;
}

int VRMLFileWriter::WriteColouredFace(TexturedFacePhoto* entry, int faceNumber) {
  const int averageColours =
      preferences ? preferences->Get(kSettingAutoColorAvgColors) : kSettingAutoColorAvgColors.defaultValue;
  double r = 0, g = 0, b = 0;
  SampleFaceColour(entry, averageColours, &r, &g, &b);
  const double intensity =
      preferences ? preferences->Get(kSettingAutoColorIntensity) : kSettingAutoColorIntensity.defaultValue;
  // An intensity above 1 could push a channel past the VRML maximum: 0.9 times 1.2 is 1.08 and
  // becomes 1.0.
  r = std::min(r * intensity, 1.0);
  g = std::min(g * intensity, 1.0);
  b = std::min(b * intensity, 1.0);
  int places = preferences ? preferences->Get(kSettingAutoColorDecPlaces) : kSettingAutoColorDecPlaces.defaultValue;
  places = std::clamp(places, 0, 15);
  // Room for the leading digit and the point besides the decimals: 3 places give a width of 5, as
  // in 0.500.
  const int width = places + 2;
  PrintLine("Separator {");
  ++indent;
  // An emissive colour shows without lighting, so the face keeps the photograph's colour from any
  // side.
  PrintLine("Material { %s %*.*lf %*.*lf %*.*lf }", "emissiveColor", width, places, r, width, places, g, width,
            places, b);
  WriteFaceSet(entry->GetFace(), 0);
  --indent;
  PrintLine("} #end %d", faceNumber);
  return 0;
}

void VRMLFileWriter::WriteFaceSet(SurfaceElement* face, int withTexture) {
  CALIB3_ASSERT_TEXT(face, "sel");
  PrintLine("IndexedFaceSet {");
  ++indent;
  const long i0 = GetPointIndex(face->GetPoint(0)), i1 = GetPointIndex(face->GetPoint(1)),
             i2 = GetPointIndex(face->GetPoint(2));
  if (counterClockwise == 1) {
    PrintLine("coordIndex[%ld, %ld, %ld, -1]", i0, i1, i2);
    if (withTexture) PrintLine("textureCoordIndex [0,1,2,-1]");
  } else {
    // Corners and texture coordinates are reversed together. Turning only one of them round would
    // attach the picture to the wrong corners.
    PrintLine("coordIndex[%ld, %ld, %ld, -1]", i2, i1, i0);
    if (withTexture) PrintLine("textureCoordIndex [2,1,0,-1]");
  }
  --indent;
  PrintLine("}");
}

int VRMLFileWriter::WriteTriangleIndices(Feature* face) {
  long index[3];
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = face->GetPoint(i);
    if (!op || !op->CanComputeApproximation(0)) return 1;
    index[i] = GetPointIndex(op);
    if (index[i] < 0) return 1;
  }
  if (counterClockwise == 1)
    PrintLine("%ld, %ld, %ld, -1,", index[0], index[1], index[2]);
  else
    PrintLine("%ld, %ld, %ld, -1,", index[2], index[1], index[0]);
  return 0;
}

bool VRMLFileWriter::PhotoReadable(Photograph* photo) {
  // A photograph that failed once is not tried again, so the user is warned once for it and not
  // for each face that uses it.
  if (std::find(unreadablePhotos.begin(), unreadablePhotos.end(), photo) != unreadablePhotos.end()) return false;
  bool readable = false;
  try {
    Image* image = photo->GetImage();
    CALIB3_ASSERT_TEXT(image, "im");
    readable = image->GetImageHandle() >= 0;
  } catch (const FileException&) {
    readable = false;
  }
  if (!readable) {
    unreadablePhotos.push_back(photo);
    WarnUser(kStringPhotoUnreadable, photo->GetFileName().gets());
  }
  return readable;
}

// Gives the colour of the photograph inside the face's marked triangle, as channels from 0 to 1:
// the mean of the pixels if averageColours is set, else the commonest hue and saturation. Grey is
// set first, so an early return leaves a usable colour.
void VRMLFileWriter::SampleFaceColour(TexturedFacePhoto* entry, int averageColours, double* r, double* g, double* b) {
  CALIB3_ASSERT_TEXT(entry, "fp");
  *r = *g = *b = kMidGrey;
  SurfaceElement* face = entry->GetFace();
  Photograph* photo = entry->GetPhoto();
  long xs[3], ys[3];
  for (int i = 0; i < 3; ++i) {
    ObjectPoint* op = face ? face->GetPoint(i) : nullptr;
    CALIB3_ASSERT_TEXT(op, "op");
    const Point2DDouble m = MarkPosition(op, photo);
    // The limits keep the conversion to long defined for marks far outside; the cast drops the
    // fraction.
    xs[i] = long(std::clamp(m.x(), -1e9, 1e9));
    ys[i] = long(std::clamp(m.y(), -1e9, 1e9));
  }
  if (!PhotoReadable(photo)) return;
  Image* image = photo->GetImage();
  int width = 0, height = 0;
  image->GetSize(width, height);
  // Only the part of the triangle's box that lies on the image is read.
  const long left = std::max(0L, *std::min_element(xs, xs + 3));
  const long right = std::min(long(width) - 1, *std::max_element(xs, xs + 3));
  const long top = std::max(0L, *std::min_element(ys, ys + 3));
  const long bottom = std::min(long(height) - 1, *std::max_element(ys, ys + 3));
  std::vector<unsigned char> rows[3];
  for (auto& row : rows) row.assign(size_t(std::max(width, 1)), 0);
  const bool grey = image->GetBitsPerPixel() != 24;
  double sum[3] = {0, 0, 0};
  long count = 0;
  if (!averageColours) ResetHistogram();
  for (long y = top; y <= bottom; ++y) {
    bool ok = true;
    if (grey)
      ok = image->GetRow(int(y), 0, rows[0].data()) != 0;
    else
      for (int c = 0; c < 3; ++c) ok = image->GetRow(int(y), 2 - c, rows[c].data()) != 0 && ok;
    if (!ok) continue;
    for (long x = left; x <= right; ++x) {
      if (!PixelInTriangle(xs, ys, x, y)) continue;
      if (grey) {
        const unsigned char v = rows[0][size_t(x)];
        if (averageColours) {
          sum[0] += v / 256.0;
        } else {
          // A grey pixel has hue and saturation 0, so these pixels share bin 0 and the peak colour
          // is their mean lightness.
          const unsigned char pixel[3] = {v, v, v};
          AddToHistogram(pixel);
        }
      } else if (averageColours) {
        for (int c = 0; c < 3; ++c) sum[c] += rows[c][size_t(x)] / 256.0;
      } else {
        // RgbToHsl expects blue, green, red, so the rows are taken in reverse.
        const unsigned char pixel[3] = {rows[2][size_t(x)], rows[1][size_t(x)], rows[0][size_t(x)]};
        AddToHistogram(pixel);
      }
      ++count;
    }
  }
  if (count == 0) return;  // mid grey, not a stale peak or a division by zero
  if (averageColours && grey) {
    *r = *g = *b = sum[0] / count;
  } else if (averageColours) {
    *r = sum[0] / count;
    *g = sum[1] / count;
    *b = sum[2] / count;
  } else {
    HistogramPeakColour(r, g, b);
  }
}

void VRMLFileWriter::ResetHistogram() {
  if (!hsArray) hsArray = std::make_unique<int[]>(kHistogramBins);
  if (!lArray) lArray = std::make_unique<float[]>(kHistogramBins);
  std::fill(hsArray.get(), hsArray.get() + kHistogramBins, 0);
  std::fill(lArray.get(), lArray.get() + kHistogramBins, 0.0f);
  // peakBin isn't cleared; the first pixel added sets it, as its count of 1 exceeds 0.
  // HistogramPeakColour should therefore be used only after a pixel was added.
  peakCount = 0;
}

void VRMLFileWriter::AddToHistogram(const unsigned char* pixel) {
  CALIB3_ASSERT_TEXT(hsArray && lArray, "hsArray && lArray");
  double hue, saturation, lightness;
  RgbToHsl(pixel, &hue, &saturation, &lightness);
  // Hue fills the low 64 steps and saturation the multiples of 64. Hue 0.5 with saturation 1 gives
  // 31 + 64 * 63 = 4063.
  const int bin = std::clamp(int(hue * 63) + 64 * int(saturation * 63), 0, kHistogramBins - 1);
  hsArray[size_t(bin)] += 1;
  lArray[size_t(bin)] += float(lightness);
  // Tracking the peak here saves a search later. Only a larger count replaces it, so of equal bins
  // the first to reach the count stays.
  if (hsArray[size_t(bin)] > peakCount) {
    peakCount = hsArray[size_t(bin)];
    peakBin = bin;
  }
}

void VRMLFileWriter::HistogramPeakColour(double* r, double* g, double* b) const {
  // Undoes the packing of AddToHistogram: bin 4063 gives hue 31 / 63, about 0.49, and saturation
  // 63 / 63 = 1. Lightness isn't part of the bin, so the mean over the bin's pixels is used.
  const double hue = (peakBin % 64) / 63.0, saturation = (peakBin / 64) / 63.0;
  const int n = hsArray ? hsArray[size_t(peakBin)] : 0;
  const double lightness = n > 0 ? lArray[size_t(peakBin)] / n : kMidGrey;
  HslToRgb(hue, saturation, lightness, r, g, b);
}

// Takes blue, green, red bytes and gives values from 0 to 1. Dividing by 256 keeps a channel below
// 1: 255 becomes about 0.996.
void VRMLFileWriter::RgbToHsl(const unsigned char* pixel, double* h, double* s, double* l) {
  const double red = pixel[2] / 256.0, green = pixel[1] / 256.0, blue = pixel[0] / 256.0;
  const double v = std::max({red, green, blue}), m = std::min({red, green, blue});
  *h = *s = 0;
  *l = (m + v) / 2;
  // Black leaves here, and pixels of equal channels leave below with hue 0, before the divisions
  // that would have a zero divisor.
  if (*l <= 0) return;
  const double vm = v - m;
  *s = vm;
  if (*s <= 0) return;
  *s /= *l <= 0.5 ? v + m : 2.0 - v - m;
  const double r2 = (v - red) / vm, g2 = (v - green) / vm, b2 = (v - blue) / vm;
  // Exact comparison works because v and m are copies of channel values. Pure red takes 5 + 1 and
  // ends with hue 1.0, which HslToRgb treats as 0.
  if (red == v)
    *h = green == m ? 5.0 + b2 : 1.0 - g2;
  else if (green == v)
    *h = blue == m ? 1.0 + r2 : 3.0 - b2;
  else
    *h = red == m ? 3.0 + g2 : 5.0 - r2;
  *h /= 6;
}

void VRMLFileWriter::HslToRgb(double h, double sl, double l, double* r, double* g, double* b) {
  const double v = l <= 0.5 ? l * (1.0 + sl) : l + sl - l * sl;
  // Also protects the division by v below.
  if (v <= 0) {
    *r = *g = *b = 0;
    return;
  }
  const double m = l + l - v;
  const double sv = (v - m) / v;
  h = h >= 1.0 ? 0.0 : h * 6.0;
  // h is below 6 here, so the default case is sextant 5. Hue 0.25, saturation 1 and lightness 0.25
  // give v = 0.5, m = 0, sextant 1 and fract 0.5, hence red 0.25, green 0.5, blue 0.
  const int sextant = int(h);
  const double fract = h - sextant;
  const double vsf = v * sv * fract;
  const double mid1 = m + vsf, mid2 = v - vsf;
  switch (sextant) {
    case 0: *r = v, *g = mid1, *b = m; break;
    case 1: *r = mid2, *g = v, *b = m; break;
    case 2: *r = m, *g = v, *b = mid1; break;
    case 3: *r = m, *g = mid2, *b = v; break;
    case 4: *r = mid1, *g = m, *b = v; break;
    default: *r = v, *g = m, *b = mid2; break;
  }
}

std::string VRMLFileWriter::MakeTextureFileName(int faceNumber) {
  if (!textureBaseName) {
    // The whole file name without its extension, so that no two exports in one
    // directory share a texture.
    std::string stem = outputPath.substr(outputPath.find_last_of('/') == std::string::npos
                                             ? 0
                                             : outputPath.find_last_of('/') + 1);
    const size_t dot = stem.rfind('.');
    // A dot in first place belongs to the name and isn't taken for an extension. The path
    // "out/house.wrl" gives "house", and face 7 "house0007.jpg".
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    textureBaseName = std::make_unique<std::string>(stem);
  }
  // Four digits up to face 9999. A longer number carries its digit count after a "_",
  // so that no stem and number can read as another stem's: "Model" with face 10000 is
  // "Model10000_5", never "Model1" with face 0.
  char number[32];
  if (faceNumber >= 0 && faceNumber <= 9999) {
    std::snprintf(number, sizeof number, "%04d", faceNumber);
  } else {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", faceNumber);
    std::snprintf(number, sizeof number, "%s_%d", digits, n);
  }
  return *textureBaseName + number + ".jpg";
}

Photograph* VRMLFileWriter::FirstMarkedPhoto(SurfaceElement* face) {
  if (!extractorOrder) BuildExtractorOrder();
  for (int i = 0; i < extractorOrder->count(); ++i) {
    auto* p = static_cast<Photograph*>(extractorOrder->idAt(i));
    // The list is in order of preference, so the first photograph that passes is the answer; null
    // means that none does.
    if (face->IsMarkedIn(p)) return p;
  }
  return nullptr;
}

double VRMLFileWriter::MarkedArea(Photograph* photo, SurfaceElement* face) {
  Point2DDouble m[3];
  for (int i = 0; i < 3; ++i) m[i] = MarkPosition(face->GetPoint(i), photo);
  // Heron's formula from the side lengths: sides 3, 4, 5 give s = 6 and the root of 6 * 3 * 2 * 1,
  // which is 6 square pixels.
  const double a = std::hypot(m[1].x() - m[0].x(), m[1].y() - m[0].y());
  const double b = std::hypot(m[2].x() - m[1].x(), m[2].y() - m[1].y());
  const double c = std::hypot(m[0].x() - m[2].x(), m[0].y() - m[2].y());
  const double s = (a + b + c) / 2;
  // For corners nearly on one line rounding can make the product slightly negative; the limit
  // keeps the root from becoming NaN.
  return std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
}
