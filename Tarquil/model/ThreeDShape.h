#pragma once

#include <memory>

#include "Tarquil/numerics/Extents.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

class GeomFeature;
class GeomLine;
class GeomPoint;

// An imported 3-D model: shared vertices, faces and lines on them, named points.
// The shape owns all of them; equal vertices are shared by identity.
class ThreeDShape : public VObject {
  VCLASS_DECLARE(ThreeDShape);

 public:
  ThreeDShape();
  explicit ThreeDShape(const VString& name);
  ThreeDShape(const ThreeDShape&) = delete;
  ThreeDShape& operator=(const ThreeDShape&) = delete;
  ~ThreeDShape() override;

  void AddPoint(Point3DDouble* point);
  Point3DDouble* AddPoint(double x, double y, double z);
  void AddFeature(GeomFeature* face);
  void AddLine(GeomLine* line);
  void AddGeomPoint(GeomPoint* point);
  // Gives every vertex without a named point one, and unnamed ones "_c<n>" names.
  void NameVertices();
  // While a reader adds features, FindPoint goes through an index of the vertices'
  // coordinates instead of the whole list; moving the vertices ends it.
  void BeginBuilding();
  void EndBuilding();

  const VString* GetName() const { return name.get(); }
  VOrdCollect* GetPoints() const { return points.get(); }
  VOrdCollect* GetFaces() const { return faces.get(); }
  VOrdCollect* GetLines() const { return lines.get(); }
  VOrdCollect* GetGeomPoints() const { return geomPoints.get(); }
  int GetPointCount() const { return pointCount; }
  int GetFaceCount() const { return faceCount; }
  int GetShapeFlag() const { return shapeFlag; }
  Point3DDouble* GetPoint(int index) const;
  GeomFeature* GetFace(int index) const;
  int IndexOfPoint(const Point3DDouble* point) const;
  int IndexOfFace(const GeomFeature* face) const;
  int GetNumberOfFeatures() const;

  Point3DDouble* FindPoint(const Point3DDouble& point) const;
  GeomPoint* FindGeomPoint(const Point3DDouble* point) const;
  GeomPoint* FindGeomPointByName(const VString& name) const;
  // The nearest named point; with maxDistance >= 0 only those strictly nearer.
  GeomPoint* FindClosestGeomPoint(const Point3DDouble& point, double maxDistance) const;

  Extents GetExtents() const;
  void Translate(const Point3DDouble& offset);
  // Angles in degrees.
  void Rotate(double omega, double phi, double kappa);
  // Stretches the vertices, axis by axis, into the target box.
  void FitToExtents(const Extents& target);
  void SetDefaultPrecision(double value);
  int IsPlgShape() const;

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  // After a read: takes out (and gives up, VArchiver::discard) feature points and inner
  // features that are not the shape's own, and refuses the file when there were any.
  void DropStrays(VArchiver& a);
  // The shape's vertex equal to the feature's point at index, which it replaces; or
  // the point itself, which becomes a vertex.
  void ShareVertex(GeomFeature* feature, int index);
  void Clear();

  struct VertexIndex;
  std::unique_ptr<VertexIndex> building;

  std::unique_ptr<VOrdCollect> geomPoints;
  std::unique_ptr<VOrdCollect> lines;
  int shapeFlag = 1;
  std::unique_ptr<VString> name;
  std::unique_ptr<VOrdCollect> points;
  std::unique_ptr<VOrdCollect> faces;
  int faceCount = 0;
  int pointCount = 0;
};
VCLASS_EXTERN(ThreeDShape);
