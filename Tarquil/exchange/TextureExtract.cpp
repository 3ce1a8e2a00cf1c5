/*
 * Cuts a texture for a set of triangular faces out of a photograph. Run drops unusable faces,
 * builds an affine frame whose z = 0 plane is the texture plane, moves the camera station into it
 * and then works backwards from each output pixel to a face, a space point and a photo position.
 * Face mode takes the frame from the first face and adds a border; plane mode takes it from given
 * points or the first face. MapPixel reads the frame, station, box and face records that the
 * mapping step leaves in members, so that step must succeed first.
 */
#include "Tarquil/exchange/TextureExtract.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfaceElement.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/AffineStation.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/ui/UserInterface.h"

VCLASS_DEFINE(TextureExtract, Transform)

namespace {

constexpr int kStringRemap = 929;
constexpr double kDegreesPerRadian = 57.29578;
// Written where no face covers a pixel or the photo yields no sample.
constexpr std::uint8_t kNoFaceGrey = 128;

Point3DDouble Values(const Point3DRandom& p) { return Point3DDouble(p.x().Value(), p.y().Value(), p.z().Value()); }

// The position of an object point; 0 when it has none.
int PositionOf(ObjectPoint* op, Point3DDouble& out) {
  Point3DRandom p;
  if (!op || !op->GetApproximation(p)) return 0;
  out = Values(p);
  return 1;
}

double Distance(const Point3DDouble& a, const Point3DDouble& b) {
  return std::sqrt((a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y()) +
                   (a.z() - b.z()) * (a.z() - b.z()));
}

// The edge k (from corner k to corner k + 1) that is longest, the first of equal ones.
int LongestEdge(const Point3DDouble (&p)[3]) {
  int longest = 0;
  // Below any length, so that edge 0 is taken even when all lengths are 0.
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    const double length = Distance(p[k], p[(k + 1) % 3]);
    if (length > best) {
      best = length;
      longest = k;
    }
  }
  return longest;
}

SurfaceElement* FaceAt(VOrdCollect* list, int i) { return static_cast<SurfaceElement*>(list->idAt(i)); }

}  // namespace

TextureExtract::TextureExtract() { result = nullptr; }

TextureExtract::TextureExtract(Photograph* p, VOrdCollect* fcoll, VOrdCollect* plane, double angle, int width,
                               int interpolate, int mode)
    : faceMode(mode),
      bilinear(interpolate),
      outputWidth(width),
      rotationAngle(angle),
      planePoints(plane),
      features(fcoll),
      photo(p) {
  CALIB3_ASSERT_TEXT(p && fcoll, "p && fcoll");
  result = nullptr;
  // The border is a number of output pixels; the setting's default serves when no preferences
  // exist.
  border = preferences ? preferences->Get(kSettingTextureMapBorder) : kSettingTextureMapBorder.defaultValue;
}

TextureExtract::~TextureExtract() = default;  // the texture belongs to the caller

Image* TextureExtract::GetImage() const { return static_cast<Image*>(result); }

// Returns 1 with the new image in result, or 0 with result as it was. Until the remapping has
// succeeded the image belongs to the local unique_ptr, so the early returns free it.
int TextureExtract::Run() {
  CALIB3_ASSERT_TEXT(photo && features, "photo && features");
  std::unique_ptr<WaitCursor> busy = std::make_unique<WaitCursor>();
  // Comes first because both mappings may read face 0, which exists only if a face is left.
  if (FilterFaces() == 0) return 0;
  if (!(faceMode ? ComputeFaceMapping() : ComputePlaneMapping())) return 0;
  std::unique_ptr<Image> output;
  try {
    Image* source = photo->GetImage();
    CALIB3_ASSERT_TEXT(source, "srcIm");
    // An 8-bit photo gives an 8-bit texture with the same palette, so copied pixel values keep
    // their colours.
    if (source->GetBitsPerPixel() == 8) {
      output = std::make_unique<Image>(outputWidth, outputHeight, 1);
      output->CopyPalette(source);
    } else {
      output = std::make_unique<Image>(outputWidth, outputHeight, 0);
    }
    // Ends the wait cursor before RemapTexture shows its own progress.
    busy.reset();
    // FindFace tries this record first, so each run starts again from the first face.
    cachedFace = 0;
    if (!RemapTexture(*source, *output)) return 0;
  } catch (const Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  result = output.release();
  return 1;
}

// Changes the collection passed to the constructor: entries that are not surface elements, have
// fewer than three points or have unsolved points are removed. faceCount includes the rejected
// surface elements: with five of them, one unsolved, it is 5 and the result is 4.
int TextureExtract::FilterFaces() {
  faceCount = 0;
  for (int i = 0; i < features->count();) {
    VObject* entry = features->idAt(i);
    bool keep = false;
    if (entry && entry->isA(SurfaceElementCls)) {
      ++faceCount;
      auto* face = static_cast<SurfaceElement*>(entry);
      keep = face->GetNumberOfPoints() >= 3 && face->AllPointsSolved();
    }
    // After a removal i stays, because the next entry has moved into its place.
    if (keep)
      ++i;
    else
      features->removeAt(i);
  }
  return features->count();
}

// All three targets have z = 0, which makes the plane of the points the x-y plane of the frame.
// Members change only once the frame is valid, so a caller may try another order of points after a
// failure.
int TextureExtract::MakeFrame(ObjectPoint* origin, ObjectPoint* xAxis, ObjectPoint* plane) {
  auto frame = std::make_unique<Affine3Point>();
  frame->SetTargets(Point3DDouble(0, 0, 0), Point3DDouble(1, 0, 0), Point3DDouble(0, -1, 0));
  frame->SetPoints(origin, xAxis, plane);
  frame->SetMode(3);
  if (!frame->IsValid()) return 0;
  frameTransform = std::move(frame);
  pointIds[0] = int(origin->GetId());
  pointIds[1] = int(xAxis->GetId());
  pointIds[2] = int(plane->GetId());
  return 1;
}

// Needs the frame from MakeFrame, and leaves station, focal length and lens distortion in plain
// members so that MapPixel need not ask the camera for every pixel.
int TextureExtract::ComputeStation() {
  CameraStation* cameraStation = photo->GetCameraStation();
  Camera* camera = photo->GetCamera();
  if (!cameraStation || !camera) return 0;
  AffineStation carrier(*frameTransform);
  CameraStation* movedStation = nullptr;
  if (!carrier.TransformStation(*cameraStation, movedStation)) return 0;
  // The moved station is freed when this function ends, so its position and rotation are copied
  // out.
  std::unique_ptr<CameraStation> moved(movedStation);
  const Point3DRandom position = moved->GetPosition();
  stationX = position.x().Value();
  stationY = position.y().Value();
  stationZ = position.z().Value();
  MatrixDouble* r = moved->GetRotationMatrix();
  if (!r) return 0;
  // element counts from 1, the member array from 0.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) station[i][j] = r->element(i + 1, j + 1);
  RandomVariable focal;
  camera->GetFocalLength(focal, 1);
  focalLength = focal.Value();
  VectorRandom distortion(4);
  camera->GetLensDistortion(distortion, 1);
  k1 = distortion.element(1).Value();
  k2 = distortion.element(2).Value();
  p1 = distortion.element(3).Value();
  p2 = distortion.element(4).Value();
  return 1;
}

int TextureExtract::ComputeFaceMapping() {
  SurfaceElement* face = FaceAt(features, 0);
  ObjectPoint* corner[3];
  for (int i = 0; i < 3; ++i) {
    corner[i] = face->GetPoint(i);
    if (!corner[i]) return 0;
  }
  Point3DDouble p[3];
  if (PositionOf(corner[0], p[0]) && PositionOf(corner[1], p[1]) && PositionOf(corner[2], p[2])) {
    // The longest edge becomes the x axis: if edge 1 is longest, the order is corner 1, 2, 0.
    // Turning the corners in a cycle keeps their sense of rotation.
    const int k = LongestEdge(p);
    ObjectPoint* ordered[3] = {corner[k], corner[(k + 1) % 3], corner[(k + 2) % 3]};
    for (int i = 0; i < 3; ++i) corner[i] = ordered[i];
  }
  // If the first order gives no valid frame, origin and x axis point change places for a second
  // try.
  if (!MakeFrame(corner[0], corner[1], corner[2]) && !MakeFrame(corner[1], corner[0], corner[2])) return 0;
  if (!ComputeStation()) return 0;

  // The box starts inside out so that the first corner replaces every limit. If no face gives a
  // record, its width stays -2e10 and the size test below returns 0.
  Point2DDouble boxMin(1e10, 1e10), boxMax(-1e10, -1e10);
  faceRecordCount = BuildFaceRecords(boxMin, boxMax);
  boxOrigin = boxMin;
  boxMaximum = boxMax;
  double w = boxMaximum.x() - boxOrigin.x(), h = boxMaximum.y() - boxOrigin.y();
  if (w < 1e-10 || h < 1e-10 || outputWidth < 1) return 0;
  // Keeps the pixels nearly square: a box 4 by 3 at 200 pixels width gives 150 rows.
  outputHeight = int(outputWidth * h / w + 0.5);
  if (outputHeight <= 1) return 0;
  pixelWidth = w / outputWidth;
  pixelHeight = h / outputHeight;
  // The border widens the box, not the image. With width 4, 200 pixels and border 2, a pixel is
  // 0.02, the box grows by 0.04 on each side to 4.08, and the pixel size becomes 0.0204.
  boxOrigin -= Point2DDouble(border * pixelWidth, border * pixelHeight);
  boxMaximum += Point2DDouble(border * pixelWidth, border * pixelHeight);
  w = boxMaximum.x() - boxOrigin.x();
  h = boxMaximum.y() - boxOrigin.y();
  pixelWidth = w / outputWidth;
  pixelHeight = h / outputHeight;
  rotationCentreX = w / 2;
  rotationCentreY = h / 2;
  const double radians = rotationAngle / kDegreesPerRadian;
  r11 = r22 = std::cos(radians);
  r12 = std::sin(radians);
  r21 = -r12;
  return 1;
}

// Stores the first three corners of each face in frame coordinates and widens the box around them.
// Faces that cannot be transformed are left out and later ones move up, so a record index is not
// an index into features.
int TextureExtract::BuildFaceRecords(Point2DDouble& boxMin, Point2DDouble& boxMax) {
  asels.assign(size_t(features->count()), FaceRecord());
  int count = 0;
  for (int i = 0; i < features->count(); ++i) {
    SurfaceElement* face = FaceAt(features, i);
    Point3DDouble p[3];
    const bool positioned =
        PositionOf(face->GetPoint(0), p[0]) && PositionOf(face->GetPoint(1), p[1]) && PositionOf(face->GetPoint(2), p[2]);
    CALIB3_ASSERT_TEXT(positioned,
                       "op1->GetApproximation( p1r ) && op2->GetApproximation( p2r ) && op3->GetApproximation( p3r )");
    if (!frameTransform->TransformPoint(p[0]) || !frameTransform->TransformPoint(p[1]) ||
        !frameTransform->TransformPoint(p[2]))
      continue;
    FaceRecord& record = asels[size_t(count)];
    for (int k = 0; k < 3; ++k) record.corner[k] = p[k];
    // The plane of the face is normal . p = d; MapPixel solves it for z. A triangle lying at z = 2
    // has the normal (0, 0, 1) or (0, 0, -1) and d = 2 or -2.
    record.normal = (p[1] - p[0]).cross(p[2] - p[0]);
    record.normal.normalize();
    record.d = record.normal.dot(p[0]);
    for (int k = 0; k < 3; ++k) {
      boxMin.x() = std::min(boxMin.x(), p[k].x());
      boxMin.y() = std::min(boxMin.y(), p[k].y());
      boxMax.x() = std::max(boxMax.x(), p[k].x());
      boxMax.y() = std::max(boxMax.y(), p[k].y());
    }
    ++count;
  }
  asels.resize(size_t(count));
  return count;
}

// At 90 degrees r12 is 1 and r21 is -1, so a point at (1, 0) from the centre goes to (0, -1).
Point2DDouble TextureExtract::RotateAboutCentre(const Point2DDouble& p) const {
  const double dx = p.x() - rotationCentreX, dy = p.y() - rotationCentreY;
  return Point2DDouble(rotationCentreX + r11 * dx + r12 * dy, rotationCentreY + r21 * dx + r22 * dy);
}

int TextureExtract::ComputePlaneMapping() {
  ObjectPoint *origin = nullptr, *xAxis = nullptr, *plane = nullptr;
  ChoosePlanePoints(origin, xAxis, plane);
  if (!origin || !xAxis || !plane) return 0;
  if (!MakeFrame(origin, xAxis, plane)) return 0;
  if (!ComputeStation()) return 0;
  Point2DDouble boxMin(1e10, 1e10), boxMax(-1e10, -1e10);
  faceRecordCount = BuildFaceRecords(boxMin, boxMax);
  // Without records the box is still inside out, so nothing may be computed from it.
  if (faceRecordCount == 0 || outputWidth < 1) return 0;
  const double radians = rotationAngle / kDegreesPerRadian;
  r11 = r22 = std::cos(radians);
  r12 = std::sin(radians);
  r21 = -r12;
  rotationCentreX = (boxMin.x() + boxMax.x()) / 2;
  rotationCentreY = (boxMin.y() + boxMax.y()) / 2;
  // The texture must hold the turned box: one of 4 by 2 turned by 90 degrees needs 2 by 4.
  const Point2DDouble corners[4] = {RotateAboutCentre(boxMin), RotateAboutCentre(Point2DDouble(boxMax.x(), boxMin.y())),
                                    RotateAboutCentre(boxMax), RotateAboutCentre(Point2DDouble(boxMin.x(), boxMax.y()))};
  Point2DDouble newMin(1e10, 1e10), newMax(-1e10, -1e10);
  for (const Point2DDouble& c : corners) {
    newMin.x() = std::min(newMin.x(), c.x());
    newMin.y() = std::min(newMin.y(), c.y());
    newMax.x() = std::max(newMax.x(), c.x());
    newMax.y() = std::max(newMax.y(), c.y());
  }
  // Five pixels on each side, measured before the box grows: a width of 10 at 500 pixels gains 0.1
  // left and right.
  const double margin = (newMax.x() - newMin.x()) * 5 / outputWidth;
  boxOrigin = Point2DDouble(newMin.x() - margin, newMin.y() - margin);
  boxMaximum = Point2DDouble(newMax.x() + margin, newMax.y() + margin);
  const double w = boxMaximum.x() - boxOrigin.x(), h = boxMaximum.y() - boxOrigin.y();
  rotationCentreX = (boxOrigin.x() + boxMaximum.x()) / 2;
  rotationCentreY = (boxOrigin.y() + boxMaximum.y()) / 2;
  if (w < 1e-10 || h < 1e-10) return 0;
  outputHeight = int(h * outputWidth / w + 0.5);
  if (outputHeight < 1) return 0;  // no texture of no rows
  pixelWidth = w / outputWidth;
  pixelHeight = h / outputHeight;
  return 1;
}

// Given more than two plane points, the first three with a computable position are used. If fewer
// than three qualify, the outputs stay null and the mapping fails; the face corners serve only
// when too few points were given.
void TextureExtract::ChoosePlanePoints(ObjectPoint*& origin, ObjectPoint*& xAxis, ObjectPoint*& plane) {
  origin = xAxis = plane = nullptr;
  if (planePoints && planePoints->count() > 2) {
    ObjectPoint* chosen[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    for (int i = 0; i < planePoints->count() && n < 3; ++i) {
      auto* op = static_cast<ObjectPoint*>(planePoints->idAt(i));
      if (op && op->CanComputeApproximation(0)) chosen[n++] = op;
    }
    if (n == 3) BestPointOrder(chosen, origin, xAxis, plane);
    return;
  }
  SurfaceElement* face = FaceAt(features, 0);
  ObjectPoint* corners[3] = {face->GetPoint(0), face->GetPoint(1), face->GetPoint(2)};
  BestPointOrder(corners, origin, xAxis, plane);
}

void TextureExtract::BestPointOrder(ObjectPoint* const candidates[3], ObjectPoint*& origin, ObjectPoint*& xAxis,
                                    ObjectPoint*& plane) {
  origin = xAxis = plane = nullptr;
  // 2.0 is the score of a rejected order and the comparison is strict, so if all six orders are
  // rejected the outputs stay null. Equal scores keep the earlier order.
  double best = 2.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        if (i == j || j == k || i == k) continue;
        const double score = OrientationScore(candidates[i], candidates[j], candidates[k]);
        if (score < best) {
          best = score;
          origin = candidates[i];
          xAxis = candidates[j];
          plane = candidates[k];
        }
      }
}

// Lower is better. An order scores 2.0 when a position is missing, the points give no normal, or
// the normal does not point against the view direction. This makes the sense of rotation of the
// chosen points face the camera.
double TextureExtract::OrientationScore(ObjectPoint* origin, ObjectPoint* xAxis, ObjectPoint* yAxis) {
  CALIB3_ASSERT_TEXT(photo && photo->GetCameraStation() && origin && xAxis && yAxis,
                     "photo && photo->GetCameraStation() && origin && xAxis && yAxis");
  Point3DDouble o, x, y;
  if (!PositionOf(origin, o) || !PositionOf(xAxis, x) || !PositionOf(yAxis, y)) return 2.0;
  Point3DDouble view = photo->GetCameraStation()->GetViewDirection();
  Point3DDouble e1 = x - o, e2 = y - o;
  if (!e1.normalize() || !e2.normalize()) return 2.0;
  Point3DDouble n = e1.cross(e2);
  if (!n.normalize() || !view.normalize()) return 2.0;
  if (view.dot(n) >= 0) return 2.0;
  const double ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
  int axis = 3;
  if (ax >= ay && ax >= az)
    axis = 1;
  else if (ay >= ax && ay >= az)
    axis = 2;
  // The axis of the largest normal component is taken out of the minimum by a value above 2. With
  // normal (0, 0, 1), an x direction (0.6, 0.8, 0) scores 0.6 and (1, 0, 0) scores 0, so
  // directions along a world axis win.
  e1.element(axis) = 3.0;
  e2.element(axis) = 3.0;
  return std::min({2.0, std::fabs(e1.x()), std::fabs(e1.y()), std::fabs(e1.z())});
}

// Takes an output pixel in x and y and replaces it with the photo's image position. On 0 both keep
// their input values.
int TextureExtract::MapPixel(float* x, float* y) {
  float s = float(*x * pixelWidth + boxOrigin.x());
  float t = float(*y * pixelHeight + boxOrigin.y());
  if (std::fabs(rotationAngle) > 1e-10) {
    const float ds = float(s - rotationCentreX), dt = float(t - rotationCentreY);
    s = float(r11 * ds + r12 * dt + rotationCentreX);
    t = float(r21 * ds + r22 * dt + rotationCentreY);
  }
  const int f = FindFace(s, t);
  if (f < 0) return 0;
  const FaceRecord& record = asels[size_t(f)];
  float z = 0;
  // Height of the face above the texture plane at (s, t). A face seen edge-on from the plane has
  // no single height, so z stays 0 instead of dividing by almost nothing.
  if (std::fabs(record.normal.z()) > 1e-10)
    z = float((record.d - s * record.normal.x() - t * record.normal.y()) / record.normal.z());
  const double d[3] = {s - stationX, t - stationY, z - stationZ};
  double camera[3];
  for (int i = 0; i < 3; ++i) camera[i] = station[i][0] * d[0] + station[i][1] * d[1] + station[i][2] * d[2];
  // A point level with the projection centre has no image, and the division below would fail.
  if (camera[2] == 0) return 0;
  // With focal length 50, camera coordinates (1, 2, -10) give px = 5 and py = 10.
  const double px = -focalLength * camera[0] / camera[2];
  const double py = -focalLength * camera[1] / camera[2];
  const double r2 = px * px + py * py;
  // The radial terms k1, k2 and the terms with p1, p2 are all computed from the undistorted
  // position and subtracted once, without iteration.
  const double radial = k1 * r2 + k2 * r2 * r2;
  Point2DRandom photoPoint;
  photoPoint.x().Value() = px - (px * radial + (r2 + 2 * px * px) * p1 + 2 * p2 * px * py);
  photoPoint.y().Value() = py - (py * radial + (r2 + 2 * py * py) * p2 + 2 * p1 * px * py);
  if (!photo->PhotoToImage(photoPoint)) return 0;
  *x = float(photoPoint.x().Value());
  *y = float(photoPoint.y().Value());
  return 1;
}

// Neighbouring pixels mostly share a face, so the last hit is tried before the search. Where faces
// overlap, that face wins, and otherwise the lowest record. A miss returns -1 and leaves the
// remembered face.
int TextureExtract::FindFace(double s, double t) {
  CALIB3_ASSERT_TEXT(!asels.empty(), "asels");
  const double margin = border * pixelWidth;
  auto hit = [&](int i) {
    return faceMode ? NearTriangle(asels[size_t(i)], s, t, margin) : InsideTriangle(asels[size_t(i)], s, t);
  };
  if (cachedFace >= 0 && cachedFace < faceRecordCount && hit(cachedFace)) return cachedFace;
  for (int i = 0; i < faceRecordCount; ++i)
    if (hit(i)) return cachedFace = i;
  return -1;
}

// Intersects the edges with the horizontal line through t and asks for crossings on both sides of
// s. For corners (0, 0), (4, 0), (0, 4) and t = 1 the crossings are x = 0 and 3: s = 1 lies
// between them, s = 5 does not. Horizontal edges are skipped, as they have no single crossing.
int TextureExtract::InsideTriangle(const FaceRecord& r, double s, double t) {
  static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  double crossings[3];
  int n = 0;
  for (const auto& e : kEdges) {
    const Point3DDouble &a = r.corner[e[0]], &b = r.corner[e[1]];
    if (std::fabs(a.y() - b.y()) > 1e-10) {
      const double c = (t - b.y()) / (a.y() - b.y());
      if (c >= 0 && c <= 1) crossings[n++] = (a.x() - b.x()) * c + b.x();
    }
  }
  if (n < 2) return 0;
  int left = 0, right = 0;
  for (int i = 0; i < n; ++i) (s > crossings[i] ? left : right)++;
  return left && right ? 1 : 0;
}

// Also accepts points whose circle of radius margin cuts an edge, which fills the border around a
// face with photo pixels.
int TextureExtract::NearTriangle(const FaceRecord& r, double s, double t, double margin) {
  if (InsideTriangle(r, s, t)) return 1;
  static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& e : kEdges) {
    const Point3DDouble &p = r.corner[e[0]], &q = r.corner[e[1]];
    const double dx = p.x() - q.x(), dy = p.y() - q.y();
    const double a = dx * dx + dy * dy;
    if (a < 1e-10) return 0;
    const double ex = q.x() - s, ey = q.y() - t;
    // Points on the edge are q + u (p - q); a, b and k form the quadratic for those at distance
    // margin. For q = (0, 0), p = (10, 0), the point (5, 1) and margin 2 they are 100, -100 and
    // 22, so u is about 0.67 and 0.33, both on the edge.
    const double b = 2 * (dx * ex + dy * ey);
    const double k = ex * ex + ey * ey - margin * margin;
    if (4 * a * k >= b * b) continue;
    const double root = std::sqrt(b * b - 4 * a * k);
    const double u1 = (-b + root) / (2 * a), u2 = (-b - root) / (2 * a);
    if ((u1 > 0 && u1 < 1) || (u2 > 0 && u2 < 1)) return 1;
  }
  return 0;
}

int TextureExtract::RemapTexture(Image& source, Image& output) {
  if (!source.LockPixels()) return 0;
  // Unlocks the photo on every way out, including the exceptions caught below.
  struct Unlock {
    Image& image;
    ~Unlock() { image.UnlockPixels(); }
  } unlock{source};
  const bool grey = output.GetBitsPerPixel() == 8;
  const int channels = grey ? 1 : 3;
  // Colour rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get 16.
  std::vector<std::uint8_t> row(grey ? size_t(outputWidth) : (size_t(outputWidth) * 3 + 3) / 4 * 4);
  try {
    Progress rows(kStringRemap, 0, outputHeight - 1);
    const int n = faceRecordCount;
    int step = 2;
    // The more faces, the slower a row and the finer its progress: 10 faces give a step of 300
    // pixels, 100 faces 15. One face is kept out because log10(1) is 0 and would divide by zero.
    if (n > 1) {
      const double q = 3000.0 / (std::log10(double(n)) * n);
      step = q >= 2 ? (q < 1e9 ? int(q) : 1000000000) : 2;
    }
    std::unique_ptr<Progress> columns;
    // Progress within a row is shown only if it would move more than about four times.
    if (step < outputWidth / 4) columns = std::make_unique<Progress>(kStringRemap, 0, outputWidth / step);
    for (int y = 0; y < outputHeight; ++y) {
      for (int x = 0; x < outputWidth; ++x) {
        if (columns && x % step == 0) columns->SetValue(x / step);
        std::uint8_t* out = &row[size_t(x) * channels];
        float sx = float(x), sy = float(y);
        std::uint8_t sample[3] = {kNoFaceGrey, kNoFaceGrey, kNoFaceGrey};
        // A failed GetPixel may have written part of the sample, so the grey is set again.
        if (MapPixel(&sx, &sy) && !source.GetPixel(sx, sy, grey ? 0 : -1, bilinear, sample))
          sample[0] = sample[1] = sample[2] = kNoFaceGrey;
        for (int c = 0; c < channels; ++c) out[c] = sample[c];
      }
      output.PutRow(y, grey ? 0 : -1, row.data());
      rows.SetValue(y);
    }
  } catch (const Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// The way back from MapPixel for the corners of the first face: frame position to pixel, scaled so
// that the first column is 0 and the last is 1. At 200 columns, column 199 gives 199 / 199 = 1,
// which is why at least two rows and columns are needed. Valid only after a face mapping.
int TextureExtract::ComputeTextureCoordinates(Point2DDouble texCoords[3]) {
  if (!faceMode || !frameTransform || !features || features->count() == 0) return 0;
  if (outputWidth < 2 || outputHeight < 2) return 0;
  SurfaceElement* face = FaceAt(features, 0);
  for (int i = 0; i < 3; ++i) {
    Point3DDouble p;
    if (!PositionOf(face->GetPoint(i), p) || !frameTransform->TransformPoint(p)) return 0;
    float s = float(p.x()), t = float(p.y());
    if (std::fabs(rotationAngle) > 1e-10) {
      const double ds = s - rotationCentreX, dt = t - rotationCentreY;
      // The signs of r12 and r21 are opposite to those in MapPixel, which undoes its rotation.
      s = float(r11 * ds - r12 * dt + rotationCentreX);
      t = float(-r21 * ds + r22 * dt + rotationCentreY);
    }
    texCoords[i] = Point2DDouble((s - boxOrigin.x()) / pixelWidth / (outputWidth - 1),
                                 (t - boxOrigin.y()) / pixelHeight / (outputHeight - 1));
  }
  return 1;
}

// Any pointer except ids may be null. records counts the faces mapped, faces the surface elements
// met before filtering, and the ids belong to origin, x axis and plane point in that order. In
// plane mode texCoords is left alone.
void TextureExtract::GetMappingInfo(int* width, int* height, int* records, int* faces, int ids[3],
                                    Point2DDouble texCoords[3]) {
  CALIB3_ASSERT_TEXT(ids, "ptIds");
  if (width) *width = outputWidth;
  if (height) *height = outputHeight;
  if (records) *records = faceRecordCount;
  if (faces) *faces = faceCount;
  for (int i = 0; i < 3; ++i) ids[i] = pointIds[i];
  if (faceMode && texCoords) ComputeTextureCoordinates(texCoords);
}
