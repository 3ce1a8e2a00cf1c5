#pragma once

#include <memory>
#include <vector>

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Transform.h"

class Affine3Point;
class Image;
class ObjectPoint;
class Photograph;
class VOrdCollect;

// Cuts the picture of planar model faces out of one photograph: each texture pixel is a
// point of a regular grid over the faces' plane, projected through the photograph's
// camera (station, focal length, radial and decentring distortion) into the photograph.
//
// Face mode maps the first face of the list on a frame in which its longest edge runs
// from (0, 0, 0) to (1, 0, 0) and the face lies in z = 0 with its third corner at
// negative y; the texture covers the face's box widened by [Export3D]
// "TextureMapBorder(pixels)" texture pixels on each side. Plane mode maps all faces
// together on the plane of three chosen points (the plane points, else the first face's).
//
//   VOrdCollect faces;  faces.add(face);
//   TextureExtract extract(photo, &faces, nullptr, 0.0, 128, 1, 1);
//   if (extract.Run()) {
//     std::unique_ptr<Image> texture(extract.GetImage());  // the caller owns it
//     ... GetMappingInfo for the texture coordinates of the face's corners
//   }
//
// The faces list is filtered in place: entries that are not surface elements, and faces
// with a corner that has no position, are removed. Texture pixels on no face (nor within
// the border of one, in face mode) and pixels that map outside the photograph are grey
// 128. An 8-bit photograph gives an 8-bit texture with its palette, any other a 24-bit one.
class TextureExtract : public Transform {
  VCLASS_DECLARE(TextureExtract);

 public:
  TextureExtract();
  // photo and features are required and not owned; planePoints (object points) may be
  // null. rotation in degrees, about the centre of the mapped box.
  TextureExtract(Photograph* photo, VOrdCollect* features, VOrdCollect* planePoints, double rotationAngle,
                 int outputWidth, int bilinear, int faceMode);
  ~TextureExtract() override;

  // 1 and the new texture as the result, or 0 (no usable face, collinear corners, no
  // camera or station, a degenerate box, a texture not more than 1 pixel high, or a
  // failure or cancel while resampling).
  int Run();
  // The texture of the last successful run; the caller owns it.
  Image* GetImage() const;

  // Texture pixel (column, row) in, photograph pixel out; 0 when it lies on no face.
  virtual int MapPixel(float* x, float* y);
  virtual int ComputePlaneMapping();

  // Sizes, counts and the ids of the frame's three points; in face mode also the texture
  // coordinates (u, v: 0 at the first column and row, 1 at the last) of the first
  // face's corners 0, 1, 2. pointIds is required.
  void GetMappingInfo(int* width, int* height, int* faceRecordCount, int* faceCount, int pointIds[3],
                      Point2DDouble texCoords[3]);

  // Point-in-triangle tests of a face record on the plane (x, y of its corners).
  struct FaceRecord {
    Point3DDouble corner[3];
    Point3DDouble normal;
    double d = 0;
  };
  static int InsideTriangle(const FaceRecord& record, double s, double t);
  static int NearTriangle(const FaceRecord& record, double s, double t, double margin);

 private:
  int FilterFaces();
  int ComputeFaceMapping();
  int ComputeStation();
  int MakeFrame(ObjectPoint* origin, ObjectPoint* xAxis, ObjectPoint* plane);
  int BuildFaceRecords(Point2DDouble& boxMin, Point2DDouble& boxMax);
  int FindFace(double s, double t);
  int RemapTexture(Image& source, Image& output);
  int ComputeTextureCoordinates(Point2DDouble texCoords[3]);
  void ChoosePlanePoints(ObjectPoint*& origin, ObjectPoint*& xAxis, ObjectPoint*& plane);
  void BestPointOrder(ObjectPoint* const candidates[3], ObjectPoint*& origin, ObjectPoint*& xAxis,
                      ObjectPoint*& plane);
  double OrientationScore(ObjectPoint* origin, ObjectPoint* xAxis, ObjectPoint* yAxis);
  Point2DDouble RotateAboutCentre(const Point2DDouble& p) const;

  int cachedFace = 0;
  int faceMode = 1;
  std::unique_ptr<Affine3Point> frameTransform;
  int pointIds[3] = {0, 0, 0};
  int faceCount = 0;
  double rotationCentreY = 0, rotationCentreX = 0;
  double r22 = 1, r21 = 0, r12 = 0, r11 = 1;
  double pixelWidth = 0, pixelHeight = 0;
  Point2DDouble boxMaximum;
  Point2DDouble boxOrigin;
  double border = 0;
  int bilinear = 0;
  int outputHeight = 0, outputWidth = 0;
  double rotationAngle = 0;
  std::vector<FaceRecord> asels;
  int faceRecordCount = 0;
  VOrdCollect* planePoints = nullptr;
  VOrdCollect* features = nullptr;
  double station[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double focalLength = 0;
  double k1 = 0, k2 = 0, p1 = 0, p2 = 0;
  Photograph* photo = nullptr;
  double stationZ = 0, stationY = 0, stationX = 0;
};
VCLASS_EXTERN(TextureExtract);
