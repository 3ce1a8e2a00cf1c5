#pragma once

#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/RandomVariable.h"
#include "Tarquil/numerics/VectorRandom.h"

class ChangeAgent;
class ChangeRecord;
class Fiducial;
class Photograph;
class Project;
class VArchiver;

// Interior orientation of one camera: focal length, imaging format, principal
// point, pixel squareness, lens distortion (K1, K2, P1, P2) and, for film
// cameras, the fiducials on every frame. The whole content of a camera file.
//
// Units: focal length, format and principal point are stored in metres and
// exchanged in millimetres when inMillimetres is non-zero (values x 1000,
// variances x 1e6). The distortion coefficients are stored in the form that
// applies to photo coordinates in millimetres (raw); the metre form (raw 0)
// is K1 x 1e6, K2 x 1e12, P1 and P2 x 1e3 (variances squared factors).
//
// The camera owns its fiducials and its distortion vector; it lists (does not
// own) the photographs that use it. With a change agent, the value setters
// record the camera's old state for undo.
class Camera : public VObject {
  VCLASS_DECLARE(Camera);

 public:
  static constexpr double kVersion = 1.8;

  Camera();
  // Values in metres, copied unchanged.
  Camera(const RandomVariable& focalLength, const Point2DRandom& formatSize,
         const Point2DRandom& principalPoint, const VString& name, ChangeAgent* changeAgent);
  ~Camera() override;
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  void GetFocalLength(RandomVariable& out, int inMillimetres) const;
  void SetFocalLength(const RandomVariable& value, int inMillimetres);
  void GetFormatSize(Point2DRandom& out, int inMillimetres) const;
  void SetFormatSize(const Point2DRandom& value, int inMillimetres);
  void GetPrincipalPoint(Point2DRandom& out, int inMillimetres) const;
  void SetPrincipalPoint(const Point2DRandom& value, int inMillimetres);
  // raw non-zero: as stored (millimetre form); raw 0: the metre form.
  void GetLensDistortion(VectorRandom& out, int raw) const;
  void SetLensDistortion(const VectorRandom& value, int raw);
  RandomVariable GetPixelSquareness() const { return pixelSquareness; }
  void SetPixelSquareness(const RandomVariable& value) { pixelSquareness = value; }

  VString GetName() const { return name; }
  void SetName(const VString& text) { name = text; }
  // "n:name", replacing an earlier prefix of at most 3 characters.
  void SetNumberedName(int n);

  int IsCalibrated() const { return calibrated; }
  void SetCalibrated(int flag) { calibrated = flag; }
  int GetCameraType() const { return cameraType; }
  void SetCameraType(int type) { cameraType = type; }
  int HasFiducials() const { return hasFiducials; }
  // Clearing the flag deletes every fiducial (their marks are unlinked first).
  void SetHasFiducials(int flag);
  int IsNoFiducialFilm() const { return noFiducialFilm; }
  void SetNoFiducialFilm(int flag) { noFiducialFilm = flag; }
  void GetOldImageSize(long& width, long& height) const;
  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  Registration& GetRegistration() { return registration; }

  VOrdCollect* GetFiducials() const { return fiducials.get(); }
  void AddFiducial(Fiducial* fiducial);
  int RemoveFiducial(Fiducial* fiducial);
  void DeleteFiducials();
  void RenumberFiducials();

  VOrdCollect* GetPhotographs() const { return photographs.get(); }
  void AddPhotograph(Photograph* photograph);
  Photograph* RemovePhotograph(Photograph* photograph);

  // Makes this camera equal to other through the setters (undo recorded as
  // usual). Fiducials are updated in place, so marks stay linked; fiducials
  // that other lacks are deleted after unlinking their marks; new ones are
  // copies. Marks that lost their fiducial are linked again to the fiducial of
  // the same number. Photographs and change agent are not copied.
  Camera* CopyFrom(const Camera& other);
  // Reads only the name of a camera stored at the start of a stream; the
  // current name when the stream does not start with a camera.
  VString ReadNameFromArchive(VArchiver& a);

  Camera& operator+=(const Camera& other);
  Camera& operator*=(double factor);
  void SetStandardDeviations(double focal, double principalX, double principalY, double formatX,
                             double formatY, double squareness, double k1, double k2, double p1,
                             double p2);

  int Check(Project* project, VOrdCollect* log, int pass);
  int CheckFiducials(VOrdCollect* log, int pass);

  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetAllCameras();
  // True while `camera` is a live camera (told by its address alone).
  static bool IsLive(const Camera* camera);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

  int UndoChange(ChangeRecord* record);
  int CommitChange(ChangeRecord* record);
  int CoversChange(ChangeRecord* record, ChangeRecord* older);

 private:
  void PrepareCameraChange();
  void InvalidatePhotographRays(int clearCaches);
  void AddPresetFiducial(int stringId);
  void CopyFiducialsFrom(const Camera& other);
  void DeleteFiducialList();

  RandomVariable pixelSquareness{1.0, 0.0001};
  std::unique_ptr<VOrdCollect> photographs;
  long oldImageHeight = 0;
  long oldImageWidth = 0;
  std::unique_ptr<VOrdCollect> fiducials;
  int hasFiducials = 0;
  ChangeAgent* changeAgent = nullptr;
  Registration registration;
  int cameraType = 0;
  int calibrated = 0;
  std::unique_ptr<VectorRandom> lensDistortion;
  Point2DRandom principalPoint;
  Point2DRandom formatSize;
  RandomVariable focalLength;
  VString name;
  int noFiducialFilm = 0;
};
VCLASS_EXTERN(Camera);
