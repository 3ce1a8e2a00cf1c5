#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tarquil/numerics/Point3DRandom.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"

class Feature;
class Line;
class ObjectPoint;
class Photograph;
class Project;
class SurfaceElement;
class TexturedFacePhoto;
class VRMLExportOptions;

// Writes the project's model as a VRML 1.0 text file: the positioned object points as
// one Coordinate3 list, then (as the options ask) every triangular surface element as
// its own small shape, coloured with one emissive colour sampled from a photograph or
// textured with a JPEG cut out of one, the Line features as an IndexedLineSet and the
// points as a PointSet. Coordinates are in the frame of the project's active transform,
// or in model units (metres) when it has none.
//
//   ExportVRML dialog(view, project);           // the options, run modally first
//   VRMLFileWriter writer(project, path, &dialog, selectedFaces);
//   int complete = writer.Write();              // may throw FileException
//
// Texture files ("<the file's name without extension><face number %04d>.jpg") go beside
// the VRML file and are named without a directory in it.
// All files are written under temporary names and renamed over their targets only when
// the VRML file is complete, so a failure or cancel keeps the previous export as it was.
class VRMLFileWriter : public VObject {
  VCLASS_DECLARE(VRMLFileWriter);

 public:
  VRMLFileWriter();
  // None of them is owned; selectedFaces (surface elements, by identity) may be null.
  VRMLFileWriter(Project* project, const std::string& outputPath, VRMLExportOptions* optionsDialog,
                 VOrdCollect* selectedFaces);
  VRMLFileWriter(const VRMLFileWriter&) = delete;
  VRMLFileWriter& operator=(const VRMLFileWriter&) = delete;
  ~VRMLFileWriter() override;

  // Writes the whole file. 1 when every requested section wrote something; 0 when a
  // requested face or line section wrote nothing (the file is still complete, without
  // the later sections) or when the points cannot be positioned (no file at all).
  // Throws FileException when the file cannot be written, and passes on the progress
  // cancel (UserTerminatedException) with no file written.
  int Write();

  // Positions of the points (transformed) by identity, indices 0, 1, ... in the order
  // of the project's point list over the positioned points; 0 on failure.
  int BuildPointIndex(int wantTextHeight, double* textHeight);
  long GetPointIndex(ObjectPoint* point) const;
  const Point3DRandom* GetPointCoordinates(ObjectPoint* point) const;

  // The hue-saturation histogram of the face colours (64 x 64 bins).
  void ResetHistogram();
  // pixel: blue, green, red.
  void AddToHistogram(const unsigned char* pixel);
  void HistogramPeakColour(double* red, double* green, double* blue) const;
  // Fishkin's conversions; pixel blue, green, red; components 0 to 1.
  static void RgbToHsl(const unsigned char* pixel, double* hue, double* saturation, double* lightness);
  static void HslToRgb(double hue, double saturation, double lightness, double* red, double* green, double* blue);

  // The colour of the face on its photograph, components 0 to 1: the mean of the pixels
  // inside its marked triangle, or the peak of their histogram. Mid grey when the
  // triangle covers no pixel or the photograph's pixels cannot be read.
  void SampleFaceColour(TexturedFacePhoto* entry, int averageColours, double* red, double* green, double* blue);
  // The name of a face's texture: the VRML file's name without its extension, the face
  // number as "%04d" (a longer number followed by "_" and its digit count) and ".jpg".
  // The texture lies beside the VRML file, which names it by this bare name.
  std::string MakeTextureFileName(int faceNumber);
  // One line "i0, i1, i2, -1," of the face's point indices in the vertex order of the
  // faces; 1 (nothing written) when a corner has no position or no index.
  int WriteTriangleIndices(Feature* face);
  Photograph* FirstMarkedPhoto(SurfaceElement* face);
  static double MarkedArea(Photograph* photo, SurfaceElement* face);

 private:
  struct IndexEntry {
    long index;
    Point3DRandom coordinates;
  };

  void PrintLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteHeader();
  void WritePoint(const Point3DRandom& p, char separator);
  int WriteLineSet();
  int WriteLine(Line* line);
  int WritePointSet();
  int WriteFaces();
  std::vector<std::unique_ptr<TexturedFacePhoto>> CollectFaces(double* pixelsPerUnit);
  std::unique_ptr<TexturedFacePhoto> MakeFacePhoto(SurfaceElement* face);
  void BuildExtractorOrder();
  int WriteFace(TexturedFacePhoto* entry, double pixelsPerUnit, int faceNumber);
  int WriteTexturedFace(TexturedFacePhoto* entry, double pixelsPerUnit, int faceNumber, double textureWidth);
  int WriteColouredFace(TexturedFacePhoto* entry, int faceNumber);
  void WriteFaceSet(SurfaceElement* face, int withTexture);
  // Whether the photograph's pixels can be had; the first failure of each photograph
  // is reported to the user.
  bool PhotoReadable(Photograph* photo);

  int peakBin = 0;
  int peakCount = 0;
  std::unique_ptr<float[]> lArray;
  std::unique_ptr<int[]> hsArray;
  int otherFaceMode = 0;
  int selectedFaceMode = 0;
  VOrdCollect* selectedFaces = nullptr;
  std::unique_ptr<VOrdCollect> extractorOrder;
  std::unique_ptr<std::string> textureBaseName;  // of the VRML file's name
  std::string extractorOrderText;
  double textureQuality = 0;
  VRMLExportOptions* optionsDialog = nullptr;
  std::FILE* file = nullptr;
  int indent = 0;
  std::string outputPath;
  Project* project = nullptr;
  int writePoints = 0, writeLines = 0, writeFaces = 0;
  int counterClockwise = 0;
  std::unordered_map<const ObjectPoint*, IndexEntry> pointIndex;
  std::vector<Photograph*> unreadablePhotos;
  class OutputFiles;
  OutputFiles* pending = nullptr;  // the files of the Write in progress
};
VCLASS_EXTERN(VRMLFileWriter);
