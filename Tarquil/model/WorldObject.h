#pragma once

#include <memory>

#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/Extents.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

class ThreeDShape;
class Units;

// The reference object of a camera layout: an imported shape and its placement. PLG and
// DXF shapes are read by the ShapeFileReader installed for their type; without one the
// file is refused with a message (932) and gives no shape.
class WorldObject : public VObject {
  VCLASS_DECLARE(WorldObject);

 public:
  WorldObject();
  // A PLG or DXF shape, rotated by the angles and fitted into the target box; any
  // other file gives no shape.
  WorldObject(const VString& fileName, const Point3DDouble& angles, const Extents& target);
  // A PLG or DXF shape as it stands; any other file is read as control points.
  explicit WorldObject(const VString& fileName);
  WorldObject(const WorldObject&) = delete;
  WorldObject& operator=(const WorldObject&) = delete;
  ~WorldObject() override;

  // Lines "name x y z [precision]"; 0 when the file cannot be opened.
  int ReadControlPointFile(const VString& fileName);

  ThreeDShape* GetShape() const { return shape; }
  // The previous shape is not deleted.
  void SetShape(ThreeDShape* s) { shape = s; }
  int HasShape() const { return shape ? 1 : 0; }
  const VString* GetShapeName() const;
  Point3DDouble GetAngles() const { return angles; }
  Point3DDouble GetPosition() const { return position; }
  void SetAngles(const Point3DDouble& a) { angles = a; }
  void SetPosition(const Point3DDouble& p) { position = p; }
  VOrdCollect* GetExtraPoints() const { return extraPoints; }
  // The previous collection is not deleted.
  void SetExtraPoints(VOrdCollect* points) { extraPoints = points; }
  int IsTruncated() const { return truncated; }
  int GetStoredCode() const { return storedCode; }
  void SetStoredCode(int n) { storedCode = n; }

  void ConvertFromUnit(const Units& units);
  void CenterAtOrigin();
  void SetDefaultPrecision(double value);
  void AddListener(RegisteredObject* listener) { registration.AddListener(listener); }

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  // Shape (and extra points or truncation) from a PLG or DXF file through its installed
  // reader, or the refusal; false for another type.
  bool ReadExchangeFile(const VString& fileName);
  void DeleteExtraPoints();

  int truncated = 0;
  VOrdCollect* extraPoints = nullptr;
  int storedCode = 0;
  Point3DDouble angles;
  Point3DDouble position;
  ThreeDShape* shape = nullptr;
  Registration registration;
};
VCLASS_EXTERN(WorldObject);
