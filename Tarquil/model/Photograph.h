#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/numerics/Point3DRandom.h"

class Camera;
class Cylinder;
class CylinderMark;
class CameraStation;
class ChangeAgent;
class ChangeRecord;
class Fiducial;
class FiducialPoint;
class Image;
class MarkedPoint;
class ObjectPoint;
class PhotoPoint;
class Project;

// One photograph of a project: its image file (the Image made on demand), its
// camera and camera station, and every mark measured on it. It owns its marks.
//
// Geometry. Image positions are pixels (x right, y down from the top-left
// corner); photo coordinates are millimetres (x right, y up from the principal
// point). A film camera maps image to film millimetres through the fiducial
// transform of the photograph's fiducial marks; a digital camera through the
// pixel size (format / image size). Conversions answer 0 when they cannot be
// made and then leave the point unchanged.
class Photograph : public VObject {
  VCLASS_DECLARE(Photograph);

 public:
  Photograph();
  explicit Photograph(const VString& fileName);
  Photograph(const Photograph&) = delete;
  Photograph& operator=(const Photograph&) = delete;
  // Detaches from station and camera and deletes the marks.
  ~Photograph() override;
  static VObject* Create() { return new Photograph; }

  // --- image and file ---
  VString GetFileName() const;
  void SetFileName(const VString& path);
  Image* GetImage();
  void SetImage(Image* image);
  void GetImageSize(int& width, int& height) const;
  void SetImageSize(int width, int height);
  int IsPhotoCD();

  // --- camera, station, undo ---
  Camera* GetCamera() const { return camera; }
  CameraStation* GetCameraStation() const { return cameraStation; }
  // Joins the new camera's list and moves the fiducial marks to its fiducials
  // (by number with byKey, else by place). A mark without counterpart is
  // unlinked with message 866.
  void SetCamera(Camera* newCamera, int byKey);
  // Plain assignment of the camera pointer (repairs).
  void AssignCamera(Camera* c) { camera = c; }
  // Forgets a camera that is going away.
  void DropCamera() { camera = nullptr; transformValid = 0; }
  void SetCameraStation(CameraStation* station, int invalidate);
  // Forgets a station that is going away, without an undo record that would
  // bring a deleted station back.
  void ForgetCameraStation(int invalidate);
  void SetChangeAgent(ChangeAgent* agent);
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  Registration& GetRegistration() { return registration; }
  int UsesFiducials() const;
  int IsCameraCompatible(const Camera* newCamera, const Camera* oldCamera) const;

  // --- marks ---
  ChangableCollection* GetMarkedPoints() { return &markedPoints; }
  ChangableCollection* GetEpipolarMarks() { return &epipolarMarks; }
  ChangableCollection* GetSurfaceMarks() { return &surfaceMarks; }
  ChangableCollection* GetCylinderMarks() { return &cylinderMarks; }
  ChangableCollection* GetFiducialMarks() const { return fiducialMarks.get(); }
  int GetNumberOfFiducialMarks() const;
  // A new list of the ordinary, epipolar and surface marks (caller deletes the list).
  VOrdCollect* GetAllMarks() const;
  void AddMarkedPoint(MarkedPoint* mark);
  void AddEpipolarMark(MarkedPoint* mark);
  void AddSurfaceMark(MarkedPoint* mark);
  void RemoveMarkedPoint(MarkedPoint* mark);
  FiducialPoint* AddFiducialMark(const Point2DDouble& position, Fiducial* fiducial);
  void AddFiducialPoint(FiducialPoint* mark, int invalidate);
  void RemoveFiducialMark(FiducialPoint* mark);
  void RemovePhotoPoint(PhotoPoint* mark);
  // Takes a marked point or fiducial mark out of its collection with no undo record and
  // without deleting it: for the check, which deletes the marks it rejects itself. Open
  // views hear of the removal.
  void ReleasePhotoPoint(PhotoPoint* mark);
  int HasFiducialMark(const Fiducial* fiducial) const;
  void ReplaceObjectPoint(ObjectPoint* oldPoint, ObjectPoint* newPoint);
  void InvalidateMarkRays();
  // Cylinder marks.
  CylinderMark* FindCylinderMark(const Cylinder* cylinder) const;
  void AddCylinderMark(CylinderMark* mark);
  int RemoveCylinderMark(Cylinder* cylinder);
  // Takes the mark out of the collection without deleting it or recording undo.
  void ReleaseCylinderMark(CylinderMark* mark);
  void ReplaceCylinder(Cylinder* oldCylinder, Cylinder* replacement);
  void InvalidateFiducialTransform(int invalidateRays);
  double GetMarkingPrecision() const { return markingPrecision; }
  void SetMarkingPrecision(double p) { markingPrecision = p; }

  // --- status ---
  int GetQuality() const { return quality; }
  void SetQuality(int q) { quality = q; }
  int IsIncluded() const { return included; }
  void SetIncluded(int flag);
  int GetNumber() const { return number; }
  void SetNumber(int n) { number = n; }
  int GetPriority() const { return priority; }
  void SetPriority(int p) { priority = p; }
  int GetFlags() const { return flags; }
  void SetFlags(int f) { flags = f; }
  void GetStoredPoint(Point2DDouble& out) const { out = storedPoint; }
  void SetStoredPoint(const Point2DDouble& p) { storedPoint = p; }
  int IsUsable();
  int GetCoverage(VOrdCollect* points) const;
  void GetMarkingStatus(int& referenced, int& control, int& fiducials, int& ready) const;
  int CountCommonPoints(const Photograph* other) const;
  MarkedPoint* FindNearestMark(const Point2DDouble& position, double& distance) const;

  // --- geometry ---
  // Pixel size in millimetres; 0 without camera or while the image size is unknown.
  int GetPixelSize(double& width, double& height) const;
  int ComputeFiducialTransform();
  int HasFiducialTransform() { return ComputeFiducialTransform(); }
  int ImageToPhoto(Point2DRandom& point);
  int PhotoToImage(Point2DRandom& point);
  int ImageToFilm(Point2DRandom& point);
  int CanConvertToPhoto();
  // Photo millimetres to a corrected point in metres and the object-space ray
  // (origin the station position, direction not normalised).
  void CorrectLensDistortion(Point2DRandom& photoPoint, Point3DRandom& origin, Point3DRandom& direction);
  Point3DDouble& PhotoPointToRayPoint(Point3DDouble& out, const Point2DDouble& point);
  int ComputeLeastSquaresSimilarity();

  // --- check, archive, lists ---
  int CheckConsistency(Project* project, VOrdCollect* msgs, int pass, int* deleteMe);
  static void GetAllPhotographs(VOrdCollect& out);
  static bool IsLive(const Photograph* photo);

  bool isEqual(const VObject* other) const override;
  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

  int MarksChanged(ChangableCollection* collection, VObject* element);
  int UndoStationChange(ChangeRecord* record);
  int CommitStationChange(ChangeRecord*) { return 1; }
  int CoversStationChange(ChangeRecord*, ChangeRecord*) { return 0; }

 private:
  void Reset();
  void RecordStationChange();
  void AddTo(ChangableCollection& collection, MarkedPoint* mark);
  void EnsureFiducialMarks();
  void MakeTransformMatrices();
  int FiducialsSpread() const;
  int ComputeSimilarityTransform();
  int ComputeAffineTransform();
  // The transform of the fit of that kind (a FiducialFit::Kind) to the marks; 0 when none.
  int SetFiducialTransform(int kind);
  void InvertFiducialTransform();
  void AssignOldFiducialMark(int upper, Fiducial* fiducial);

  int flags = 0;
  int included = 1;
  int priority = 0;
  Point2DDouble storedPoint;
  ChangableCollection cylinderMarks;
  ChangableCollection surfaceMarks;
  ChangableCollection epipolarMarks;
  int number = 0;
  Camera* camera = nullptr;
  int imageH = 0;
  int imageW = 0;
  std::unique_ptr<MatrixDouble> photoImageTrans;
  std::unique_ptr<MatrixDouble> imagePhotoTrans;
  std::unique_ptr<MatrixDouble> photoImageRot;
  std::unique_ptr<MatrixDouble> imagePhotoRot;
  int transformValid = 0;
  std::unique_ptr<ChangableCollection> fiducialMarks;
  int quality = 2;
  double markingPrecision = 0.0;
  std::unique_ptr<VString> fileName;
  std::unique_ptr<Image> image;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
  ChangableCollection markedPoints;
  CameraStation* cameraStation = nullptr;
};
VCLASS_EXTERN(Photograph);
