#include "Tarquil/shell/CameraInfoModel.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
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

}  // namespace

CameraInfoModel::CameraInfoModel(int refuseNoFiducialFilm)
    : refuseNoFiducialFilm(refuseNoFiducialFilm) {
  LoadPresetCameras();
  LoadSampleCameras();
}

CameraInfoModel::~CameraInfoModel() = default;

void CameraInfoModel::LoadPresetCameras() {
  presetNames.clear();
  workingCamera = nullptr;
  presetCameras = CameraPresets::LoadPresetCameras(&presetNames);
  if (!presetCameras.empty()) workingCamera = presetCameras.front().get();
}

void CameraInfoModel::LoadSampleCameras() { sampleCameras = CameraPresets::LoadSampleCameras(); }

int CameraInfoModel::TypeToIndex(int type) const {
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
    preset->CopyFrom(*camera);
    workingCamera = preset;
    SetText(kName, camera->GetName().gets());
  }
  ShowCamera();
}

void CameraInfoModel::ShowCamera() {
  if (!workingCamera) return;
  Point2DRandom point;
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
  for (int id = kFirstNumber; id <= kLastNumber; ++id)
    if (!ParseMillimetres(Text(id), value[id])) return 0;

  workingCamera->SetName(Text(kName).c_str());
  RandomVariable focal;
  workingCamera->GetFocalLength(focal, 1);
  workingCamera->SetFocalLength(WithValue(focal, value[kFocal]), 1);
  Point2DRandom point;
  workingCamera->GetPrincipalPoint(point, 1);
  workingCamera->SetPrincipalPoint(Point2DRandom(WithValue(point.x(), value[kPrincipalX]),
                                                 WithValue(point.y(), value[kPrincipalY])),
                                   1);
  workingCamera->GetFormatSize(point, 1);
  workingCamera->SetFormatSize(Point2DRandom(WithValue(point.x(), value[kFormatWidth]),
                                             WithValue(point.y(), value[kFormatHeight])),
                               1);
  VectorRandom distortion(4);
  for (int k = 0; k < 4; ++k) distortion.element(k + 1) = RandomVariable(value[kK1 + k], 0.0);
  workingCamera->SetLensDistortion(distortion, 1);
  return 1;
}

int CameraInfoModel::IsModified() const {
  for (int id = kFirstNumber; id <= kLastNumber; ++id)
    if (Modified(id)) return 1;
  return sampleApplied || fiducialsChanged || typeChanged ? 1 : 0;
}

int CameraInfoModel::IsNonBlank(const std::string& text) {
  return text.find_first_not_of(' ') != std::string::npos ? 1 : 0;
}

int CameraInfoModel::Ok(Camera*& camera) {
  std::string name = Text(kName);
  if (!IsNonBlank(name)) return kBlankName;
  if ((IsModified() || !camera) && workingCamera) {
    if (!ReadFields()) return kBadNumber;
    RandomVariable focal;
    Point2DRandom format;
    workingCamera->GetFocalLength(focal, 0);
    workingCamera->GetFormatSize(format, 0);
    if (!(format.x().GetValue() >= kSmallestLength) || !(format.y().GetValue() >= kSmallestLength) ||
        !(focal.GetValue() >= kSmallestLength))
      return kBadParameters;
    if (!camera) camera = new Camera;
    camera->CopyFrom(*workingCamera);
  }
  if (!camera) return kBadParameters;  // no presets to make a camera from
  camera->SetName(name.c_str());
  return 0;
}

int CameraInfoModel::TypeChanged(int index) {
  if (!ReadFields()) {
    comboIndex = WorkingIndex();
    return kBadNumber;
  }
  if (index < 0 || index >= PresetCount()) {
    comboIndex = WorkingIndex();
    return 0;
  }
  if (refuseNoFiducialFilm &&
      (index == CameraPresets::kNoFiducialFilm35 || index == CameraPresets::kNoFiducialFilmOther)) {
    comboIndex = WorkingIndex();
    return kNoFiducialFilmRefused;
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
  if (refuseNoFiducialFilm && fields.size() == CameraPresets::kSampleFields) {
    int camType = CameraPresets::LenientInt(fields[10]);
    if (camType == CameraPresets::kNoFiducialFilm35 || camType == CameraPresets::kNoFiducialFilmOther)
      return kNoFiducialFilmRefused;
  }
  ApplySampleCamera(line);
  sampleApplied = 1;
  return 0;
}

void CameraInfoModel::ApplySampleCamera(const std::string& line) {
  std::vector<std::string> fields = CameraPresets::SplitFields(line);
  if (fields.size() != CameraPresets::kSampleFields) return;
  int camType = CameraPresets::LenientInt(fields[10]);
  // A type the presets do not have leaves the fields as they are.
  if (camType < 0 || camType >= PresetCount()) return;
  workingCamera = presetCameras[camType].get();
  ShowCamera();
  comboIndex = camType;
  SetText(kFormatWidth, fields[1]);
  SetText(kFormatHeight, fields[2]);
  SetText(kPrincipalX, fields[3]);
  SetText(kPrincipalY, fields[4]);
  SetText(kFocal, fields[5]);
  for (int k = 0; k < 4; ++k) SetText(kK1 + k, fields[6 + k]);
  calibratedText = LoadText(kStringNo);
}

void CameraInfoModel::Edit(int id, const std::string& text) {
  texts[id] = text;
  modified[id] = true;
}

void CameraInfoModel::SetText(int id, const std::string& text) {
  texts[id] = text;
  modified[id] = false;
}

const std::string& CameraInfoModel::Text(int id) const {
  static const std::string empty;
  auto found = texts.find(id);
  return found == texts.end() ? empty : found->second;
}

bool CameraInfoModel::Modified(int id) const {
  auto found = modified.find(id);
  return found != modified.end() && found->second;
}
