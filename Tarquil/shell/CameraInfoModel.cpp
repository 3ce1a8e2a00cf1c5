/*
 * Keeps the camera dialog's field texts and decides what may be written to a camera. The presets
 * are owned here, one per type, and workingCamera points at one of them or is null when there are
 * none. Numbers travel from the working camera to text in ShowCamera and back in ReadFields, which
 * takes only the fields marked pending. A second mark, modified, tells Ok that the user typed
 * something worth copying. Ok then copies the working camera into the caller's.
 */
#include "Tarquil/shell/CameraInfoModel.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Units.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "Tarquil/shell/CameraPresets.h"
#include "platform/classlib/VOrdCollect.h"

namespace {

constexpr double kSmallestLength = 1e-10;  // metres
constexpr int kMillimetres = 3;

// A value typed in millimetres, keeping the variance and flag the camera had.
RandomVariable WithValue(RandomVariable old, double value) {
  old.Value() = value;
  return old;
}

bool HasFiducialMarks(const Camera& camera) {
  VOrdCollect* fiducials = camera.GetFiducials();
  // A missing collection counts as empty; one live mark on one fiducial is enough.
  for (int i = 0; fiducials && i < fiducials->count(); ++i) {
    VOrdCollect* marks = static_cast<Fiducial*>(fiducials->idAt(i))->GetMarks();
    for (int k = 0; marks && k < marks->count(); ++k)
      if (FiducialPoint::IsLive(static_cast<FiducialPoint*>(marks->idAt(k)))) return true;
  }
  return false;
}

// A camera whose fiducials can take over marks of another camera's fiducials.
bool TakesFiducialMarks(const Camera& camera) {
  return camera.HasFiducials() && camera.GetFiducials() && camera.GetFiducials()->count() > 0;
}

}  // namespace

CameraInfoModel::CameraInfoModel(int refuseNoFiducialFilm)
    : refuseNoFiducialFilm(refuseNoFiducialFilm) {
  LoadPresetCameras();
  LoadSampleCameras();
}

CameraInfoModel::~CameraInfoModel() = default;

void CameraInfoModel::LoadPresetCameras() {
  presetNames.clear();
  // Cleared first, because replacing the presets destroys the camera it points at.
  workingCamera = nullptr;
  presetCameras = CameraPresets::LoadPresetCameras(&presetNames);
  if (!presetCameras.empty()) workingCamera = presetCameras.front().get();
}

void CameraInfoModel::LoadSampleCameras() { sampleCameras = CameraPresets::LoadSampleCameras(); }

int CameraInfoModel::TypeToIndex(int type) const {
  // With no presets the answer is 0 as well, so a caller must check that presets exist before
  // indexing with it.
  return type >= 0 && type < PresetCount() ? type : 0;
}

int CameraInfoModel::WorkingIndex() const {
  int camType = workingCamera ? workingCamera->GetCameraType() : 0;
  CALIB3_ASSERT_IN(camType >= 0, "CAMERINF");
  return TypeToIndex(camType);
}

void CameraInfoModel::SetCamera(const Camera* camera) {
  if (camera && !presetCameras.empty()) {
    int camType = camera->GetCameraType();
    CALIB3_ASSERT_IN(camType >= 0, "CAMERINF");
    Camera* preset = presetCameras[TypeToIndex(camType)].get();
    // The working fiducials become copies of the camera's, listing the same marks,
    // so that the Fiducials dialog sees which of them are marked.
    preset->DeleteFiducials();
    // The preset of this type is overwritten, so going to another type and back shows this camera
    // again rather than the loaded preset.
    preset->CopyFrom(*camera);
    workingCamera = preset;
    fiducialsMarked = HasFiducialMarks(*camera);
    // ShowCamera leaves the name alone, so a typed name survives a change of type. For a null
    // camera the field stays as it is, empty at first.
    SetText(kName, camera->GetName().gets());
  }
  ShowCamera();
}

void CameraInfoModel::ShowCamera() {
  if (!workingCamera) return;
  Point2DRandom point;
  // The 1 asks for millimetres; Ok passes 0 and compares in metres.
  workingCamera->GetPrincipalPoint(point, 1);
  SetText(kPrincipalX, FormatText("%7.4lf", point.x().GetValue()));
  SetText(kPrincipalY, FormatText("%7.4lf", point.y().GetValue()));
  RandomVariable focal;
  workingCamera->GetFocalLength(focal, 1);
  SetText(kFocal, FormatText("%7.4lf", focal.GetValue()));
  workingCamera->GetFormatSize(point, 1);
  SetText(kFormatWidth, FormatText("%7.4lf", point.x().GetValue()));
  SetText(kFormatHeight, FormatText("%7.4lf", point.y().GetValue()));
  VectorRandom distortion(4);
  workingCamera->GetLensDistortion(distortion, 1);
  for (int k = 0; k < 4; ++k) {
    // Elements count from 1 while k counts from 0: k 2 is element 3 and field 108 + 2 = 110, kP1.
    // A shorter vector shows 0 for the rest.
    double value = k < distortion.size() ? distortion.element(k + 1).GetValue() : 0.0;
    SetText(kK1 + k, FormatText("%.4lG", value));
  }
  comboIndex = WorkingIndex();
  fiducialsEnabled = workingCamera->HasFiducials() != 0;
  if (fiducialsEnabled)
    FillFiducialList();
  else
    fiducialLines.clear();
  calibratedText = LoadText(workingCamera->IsCalibrated() ? kStringYes : kStringNo);
}

void CameraInfoModel::FillFiducialList() {
  if (!workingCamera) return;
  fiducialLines.clear();
  VOrdCollect* fiducials = workingCamera->GetFiducials();
  if (!fiducials) return;
  for (int i = 0; i < fiducials->count(); ++i) {
    auto* fiducial = static_cast<Fiducial*>(fiducials->idAt(i));
    Point2DDouble p = fiducial->GetPosition();
    fiducialLines.push_back(
        FormatText("%s %6.2lf %6.2lf", fiducial->GetName().gets(), p.x(), p.y()));
  }
}

// ParseLength answers in metres, with millimetres as the unit set: "50 cm" gives 0.5 and so 500.
// On failure millimetres is left alone.
int CameraInfoModel::ParseMillimetres(const std::string& text, double& millimetres) {
  Units units;
  units.SetUnit(kMillimetres);
  double metres = 0;
  if (!units.ParseLength(text.c_str(), metres)) return 0;
  millimetres = metres * 1000.0;
  return 1;
}

int CameraInfoModel::ReadFields() {
  if (!workingCamera) return 1;
  // Every number is parsed before the camera changes, so a bad one changes nothing.
  double value[kLastNumber + 1] = {};
  // Both arrays are indexed by control id, so the slots below kFirstNumber stay unused.
  bool write[kLastNumber + 1] = {};
  for (int id = kFirstNumber; id <= kLastNumber; ++id) {
    auto found = pending.find(id);
    write[id] = found != pending.end() && found->second;
    if (write[id] && !ParseMillimetres(Text(id), value[id])) return 0;
  }

  workingCamera->SetName(Text(kName).c_str());
  // A field shown from the camera keeps the camera's own value: its text is rounded.
  auto take = [&](const RandomVariable& old, int id) { return write[id] ? WithValue(old, value[id]) : old; };
  RandomVariable focal;
  workingCamera->GetFocalLength(focal, 1);
  if (write[kFocal]) workingCamera->SetFocalLength(take(focal, kFocal), 1);
  Point2DRandom point;
  workingCamera->GetPrincipalPoint(point, 1);
  // Both coordinates are set together; one that is not pending comes from the camera just read.
  if (write[kPrincipalX] || write[kPrincipalY])
    workingCamera->SetPrincipalPoint(Point2DRandom(take(point.x(), kPrincipalX), take(point.y(), kPrincipalY)), 1);
  workingCamera->GetFormatSize(point, 1);
  if (write[kFormatWidth] || write[kFormatHeight])
    workingCamera->SetFormatSize(Point2DRandom(take(point.x(), kFormatWidth), take(point.y(), kFormatHeight)), 1);
  if (write[kK1] || write[kK2] || write[kP1] || write[kP2]) {
    VectorRandom stored(4);
    workingCamera->GetLensDistortion(stored, 1);
    VectorRandom distortion(4);
    for (int k = 0; k < 4; ++k) {
      // A typed coefficient replaces the whole element, while the lengths above keep their
      // variance through WithValue.
      if (write[kK1 + k])
        distortion.element(k + 1) = RandomVariable(value[kK1 + k], 0.0);
      else if (k < stored.size())
        distortion.element(k + 1) = stored.element(k + 1);
    }
    workingCamera->SetLensDistortion(distortion, 1);
  }
  // The modified marks are kept, so that Ok still copies edits which an earlier ReadFields has
  // already taken.
  for (int id = kFirstNumber; id <= kLastNumber; ++id) pending[id] = false;
  return 1;
}

int CameraInfoModel::IsModified() const {
  for (int id = kFirstNumber; id <= kLastNumber; ++id)
    if (Modified(id)) return 1;
  // These flags are needed because showing a camera clears the fields' modified marks. The name is
  // not counted, since Ok writes it anyway.
  return sampleApplied || fiducialsChanged || typeChanged ? 1 : 0;
}

int CameraInfoModel::IsNonBlank(const std::string& text) {
  return text.find_first_not_of(' ') != std::string::npos ? 1 : 0;
}

int CameraInfoModel::Ok(Camera*& camera) {
  std::string name = Text(kName);
  if (!IsNonBlank(name)) return kBlankName;
  // An unchanged existing camera is not copied over and only gets its name; a null one is filled
  // even when nothing was edited.
  if ((IsModified() || !camera) && workingCamera) {
    if (!ReadFields()) return kBadNumber;
    RandomVariable focal;
    Point2DRandom format;
    workingCamera->GetFocalLength(focal, 0);
    workingCamera->GetFormatSize(format, 0);
    // Written as a negated >= so that a NaN is refused along with zero and negative lengths.
    if (!(format.x().GetValue() >= kSmallestLength) || !(format.y().GetValue() >= kSmallestLength) ||
        !(focal.GetValue() >= kSmallestLength))
      return kBadParameters;
    // Made only after the checks have passed, so a refusal leaves the caller's pointer null.
    if (!camera) camera = new Camera;
    camera->CopyFrom(*workingCamera);
  }
  if (!camera) return kBadParameters;  // no presets to make a camera from
  camera->SetName(name.c_str());
  return 0;
}

int CameraInfoModel::TypeChanged(int index) {
  // Typed numbers stay with the type being left and show again when it is chosen later.
  if (!ReadFields()) {
    comboIndex = WorkingIndex();
    return kBadNumber;
  }
  if (index < 0 || index >= PresetCount()) {
    comboIndex = WorkingIndex();
    return 0;
  }
  if (int message = RefusedType(index)) {
    comboIndex = WorkingIndex();
    return message;
  }
  typeChanged = 1;
  workingCamera = presetCameras[index].get();
  ShowCamera();
  return 0;
}

int CameraInfoModel::SampleChosen(int index) {
  if (index < 0 || index >= static_cast<int>(sampleCameras.size())) return 0;
  const std::string& line = sampleCameras[index];
  std::vector<std::string> fields = CameraPresets::SplitFields(line);
  // A line with another count of fields has no type to test and changes nothing in
  // ApplySampleCamera.
  if (fields.size() == CameraPresets::kSampleFields) {
    if (int message = RefusedType(CameraPresets::LenientInt(fields[10]))) return message;
  }
  ApplySampleCamera(line);
  sampleApplied = 1;
  return 0;
}

int CameraInfoModel::RefusedType(int index) const {
  if (refuseNoFiducialFilm &&
      (index == CameraPresets::kNoFiducialFilm35 || index == CameraPresets::kNoFiducialFilmOther))
    return kNoFiducialFilmRefused;
  // The marks would be left without a fiducial to measure them against.
  if (fiducialsMarked && index >= 0 && index < PresetCount() && !TakesFiducialMarks(*presetCameras[index]))
    return kMarkedFiducialsRefused;
  return 0;
}

void CameraInfoModel::ApplySampleCamera(const std::string& line) {
  std::vector<std::string> fields = CameraPresets::SplitFields(line);
  if (fields.size() != CameraPresets::kSampleFields) return;
  int camType = CameraPresets::LenientInt(fields[10]);
  // A type the presets do not have leaves the fields as they are.
  if (camType < 0 || camType >= PresetCount()) return;
  workingCamera = presetCameras[camType].get();
  // Must come before the SetText calls, which replace the texts and marks it sets. The sample's
  // numbers reach the camera only in the next ReadFields.
  ShowCamera();
  comboIndex = camType;
  // These fields become pending but not modified; sampleApplied is what makes Ok copy them.
  SetText(kFormatWidth, fields[1], true);
  SetText(kFormatHeight, fields[2], true);
  SetText(kPrincipalX, fields[3], true);
  SetText(kPrincipalY, fields[4], true);
  SetText(kFocal, fields[5], true);
  for (int k = 0; k < 4; ++k) SetText(kK1 + k, fields[6 + k], true);
  calibratedText = LoadText(kStringNo);
}

void CameraInfoModel::Edit(int id, const std::string& text) {
  texts[id] = text;
  modified[id] = true;
  pending[id] = true;
}

void CameraInfoModel::SetText(int id, const std::string& text, bool toWrite) {
  texts[id] = text;
  modified[id] = false;
  pending[id] = toWrite;
}

const std::string& CameraInfoModel::Text(int id) const {
  // Static, so the returned reference stays valid for a field that was never set.
  static const std::string empty;
  auto found = texts.find(id);
  return found == texts.end() ? empty : found->second;
}

bool CameraInfoModel::Modified(int id) const {
  auto found = modified.find(id);
  return found != modified.end() && found->second;
}
