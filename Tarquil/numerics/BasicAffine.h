#pragma once

// 3-D similarity transform of points: an optional scale, an optional 3 x 3 rotation and
// two optional translations, applied forward or inverse.
//
// Points are 1 x 3 row vectors multiplied from the left, p x R, so the columns of R are
// the unit axes of the target frame. With every part present:
//   forward  p' = (s p + translationBefore) R + translationAfter
//   inverse  p  = ((p' - translationAfter) R^-1 - translationBefore) / s
// Mode 0 is the identity, mode 1 applies the scale only, any other mode everything.
//
//   BasicAffine t;
//   t.SetScale(2.0);
//   t.SetMode(1);
//   Point3DDouble p(1, 2, 3);
//   t.TransformPoint(p);  // (2, 4, 6)
//
// The result of a run (GetResult) is the working point, owned by the transform.

#include <memory>

#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Transform.h"

class ChangeAgent;
class ChangeRecord;
class Point3DRandom;
class Project;
class ReferencePoint;
class VOrdCollect;

class BasicAffine : public Transform {
  VCLASS_DECLARE(BasicAffine);

 public:
  BasicAffine();
  // Parameters, mode and change agent; the copy applies forward.
  BasicAffine(const BasicAffine& other);
  BasicAffine& operator=(const BasicAffine&) = delete;
  ~BasicAffine() override;

  // Identity parameters: scale 1 (not set), no translations, no rotation, mode 0,
  // forward. The change agent stays.
  void Reset();

  using Transform::getFrom;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

  // Replaces every reference to oldPoint by newPoint (recorded for undo).
  void ReplaceObjectPoint(ReferencePoint* oldPoint, ReferencePoint* newPoint);
  // Sets the reference of a role (recorded for undo); an unknown role does nothing.
  void SetObjectPoint(ReferencePoint* point, int role);
  // Whether the transform refers to the point.
  int UsesObjectPoint(ReferencePoint* point);
  // Transforms the working point in place: 1 on success, 0 on failure.
  virtual int Apply();

  // Refuses (0, nothing changed) a scale of 0 or one that is not finite.
  int SetScale(double s);
  // 0 when no scale is set, else 1 and the scale.
  int GetScale(double& s) const;
  void SetTranslations(const Point3DDouble& before, const Point3DDouble& after);
  int GetTranslations(Point3DDouble& before, Point3DDouble& after) const;
  // Stores a copy of a 3 x 3 matrix; null clears the rotation.
  void SetMatrix(const MatrixDouble* matrix);
  // 0 when no rotation is set, else 1 and the held matrix (still owned here).
  int GetMatrix(MatrixDouble*& matrix) const;
  void SetMode(int m) { mode = m; }
  int GetMode() const { return mode; }
  void SetInverse(int flag) { inverse = flag; }
  int IsInverse() const { return inverse; }
  void SetPoint(const Point3DDouble& p) { point = p; }

  // Transforms p in place; on failure 0 and p unchanged.
  int TransformPoint(Point3DDouble& p);
  // Transforms the values, then the variances: each variance is carried through the
  // linear part with squared coefficients (s^2 sum R^2 var), without the translations.
  // The fixed flags stay. 0 when either part fails (the values may then be transformed).
  int TransformPoint(Point3DRandom& p);
  // Whether TransformPoint succeeds on the point (1, 0, 0); brings derived parameters
  // up to date.
  int IsValid();

  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  // Submits an undo record of a reference change (with a change agent only); its undo
  // sets the previous point again and marks derived parameters out of date.
  void RecordObjectPointChange(ReferencePoint* previous, int role);
  // One use less on oldPoint and one more on newPoint (each when not null).
  static void RelinkObjectPoint(ReferencePoint* oldPoint, ReferencePoint* newPoint);
  // Project check hook: nothing to check, 1.
  int CheckConsistency(Project* project, VOrdCollect* messages, int repair);

 protected:
  // Marks parameters derived from reference points for recomputation; nothing here.
  virtual void MarkDirty() {}
  // The reference of a role, 0 on; null past the last role (a plain similarity has none).
  virtual ReferencePoint** RoleSlot(int) { return nullptr; }
  // Variances through the linear part (see TransformPoint(Point3DRandom&)).
  int TransformVariances(Point3DDouble& variances) const;
  // The values of a reference point's position; (0, 0, 0) when it has none.
  static Point3DDouble PositionOf(ReferencePoint* point);
  // A reference as a tracked record (the null object for none).
  static void PutReference(VArchiver& archiver, const ReferencePoint* point);
  // Reads a reference record; false (archive error set) when the stream is damaged or
  // the record is not a reference point.
  static bool GetReference(VArchiver& archiver, ReferencePoint*& point);
  // Reads the record of an embedded member in place (VArchiver::readInPlace, `what`
  // the reason of a refusal).
  static bool GetEmbedded(VArchiver& archiver, VObject& member, const char* what);

 private:
  int UndoObjectPointChange(ChangeRecord* record);
  int CommitObjectPointChange(ChangeRecord* record);
  int CoversObjectPointChange(ChangeRecord* record, ChangeRecord* older);

  int inverse = 0;
  ChangeAgent* changeAgent = nullptr;
  Point3DDouble translationAfter;
  int hasRotation = 0;
  int hasTranslations = 0;
  int hasScale = 0;
  std::unique_ptr<MatrixDouble> rotation;
  double scale = 1.0;
  Point3DDouble point;
  int mode = 0;
  Point3DDouble translationBefore;
 private:
  // The run proper; Apply adds the floating-point watch.
  int ApplyToPoint();
};

VCLASS_EXTERN(BasicAffine);
