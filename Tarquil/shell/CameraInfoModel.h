#pragma once

// The Camera Information dialog's fields and rules, without widgets. The model edits
// a working camera, always one of the preset cameras (one per camera type, each
// keeping what was last read into it); the caller's camera changes only on a
// successful Ok.
//
//   CameraInfoModel model(1);          // refuse film cameras without fiducials
//   model.SetCamera(current);
//   model.Edit(CameraInfoModel::kFocal, "50 cm");   // as typed by the user
//   if (int message = model.Ok(current)) WarnUser(message);
//
// Texts set by the model (ShowCamera, ApplySampleCamera, SetCamera) clear the fields'
// user-modified state; only Edit sets it. ReadFields writes back only the numbers typed
// or taken from a user camera line since the camera was last shown, so the values and
// precisions of the others stay exactly as the camera holds them.

#include <map>
#include <memory>
#include <string>
#include <vector>

class Camera;

class CameraInfoModel {
 public:
  // Control ids of the fields.
  static constexpr int kName = 101;
  static constexpr int kType = 102;
  static constexpr int kFocal = 103;
  static constexpr int kFormatWidth = 104;
  static constexpr int kFormatHeight = 105;
  static constexpr int kPrincipalX = 106;
  static constexpr int kPrincipalY = 107;
  static constexpr int kK1 = 108;
  static constexpr int kK2 = 109;
  static constexpr int kP1 = 110;
  static constexpr int kP2 = 111;
  static constexpr int kFirstNumber = kFocal;
  static constexpr int kLastNumber = kP2;

  // Messages.
  static constexpr int kBadNumber = 484;
  static constexpr int kBlankName = 557;
  static constexpr int kBadParameters = 469;
  static constexpr int kNoFiducialFilmRefused = 1002;
  static constexpr int kMarkedFiducialsRefused = 1013;
  static constexpr int kStringNo = 450;
  static constexpr int kStringYes = 451;

  // Loads the presets (preset 0 becomes the working camera) and the user camera lines;
  // SetCamera then shows a camera.
  explicit CameraInfoModel(int refuseNoFiducialFilm);
  ~CameraInfoModel();
  CameraInfoModel(const CameraInfoModel&) = delete;
  CameraInfoModel& operator=(const CameraInfoModel&) = delete;

  void LoadPresetCameras();
  void LoadSampleCameras();
  // camera (may be null) is copied into the preset of its type, which becomes the
  // working camera; its name goes to the name field. Then ShowCamera. The model keeps
  // no pointer to camera.
  void SetCamera(const Camera* camera);
  // The working camera into the fields, the type, the fiducial list and the
  // calibrated text.
  void ShowCamera();
  void FillFiducialList();
  // The name and the numbers not yet written back into the working camera: 1 when all
  // of those parse; 0, and the working camera untouched, when one does not.
  int ReadFields();
  int IsModified() const;
  static int IsNonBlank(const std::string& text);
  // A number, optionally with a unit word, in millimetres; 0 when it does not parse.
  static int ParseMillimetres(const std::string& text, double& millimetres);
  // The preset index of a camera type (the same number; a type beyond the table uses
  // preset 0).
  int TypeToIndex(int type) const;

  // OK: 0 when accepted, camera then holds the result (a new camera when it was null;
  // the caller owns it). Else the message to show; nothing of the caller's changed.
  int Ok(Camera*& camera);
  // A new type chosen in the combo: 0 when taken (or ignored); else the message to
  // show, and the combo index is back at the working camera's type. While the
  // camera's fiducials are marked, a type without fiducials is refused.
  int TypeChanged(int index);
  // A user camera line chosen (position in the list, -1 none): applied, and
  // sampleApplied set, when there is a line at that position. A line of a refused
  // type (as TypeChanged) is not applied: the answer is then its message, else 0.
  int SampleChosen(int index);
  // Shows a user camera line of eleven fields in the fields; other lines change nothing.
  void ApplySampleCamera(const std::string& line);
  void FiducialsAccepted() { fiducialsChanged = 1; }

  // A field's text as the user typed it: sets its user-modified state.
  void Edit(int id, const std::string& text);
  const std::string& Text(int id) const;
  bool Modified(int id) const;

  Camera* WorkingCamera() const { return workingCamera; }
  const std::vector<std::string>& PresetNames() const { return presetNames; }
  const std::vector<std::string>& SampleCameras() const { return sampleCameras; }
  int PresetCount() const { return static_cast<int>(presetCameras.size()); }

  // What the dialog shows besides the edit fields.
  int comboIndex = 0;
  bool fiducialsEnabled = false;
  std::vector<std::string> fiducialLines;
  std::string calibratedText;

  int refuseNoFiducialFilm;
  int fiducialsChanged = 0;
  int typeChanged = 0;
  int sampleApplied = 0;

 private:
  // toWrite: the text is a value the working camera does not hold yet.
  void SetText(int id, const std::string& text, bool toWrite = false);
  int WorkingIndex() const;
  // The message refusing the preset at index, 0 when it may be chosen.
  int RefusedType(int index) const;

  Camera* workingCamera = nullptr;
  std::vector<std::unique_ptr<Camera>> presetCameras;
  std::vector<std::string> presetNames;
  std::vector<std::string> sampleCameras;
  std::map<int, std::string> texts;
  std::map<int, bool> modified;
  std::map<int, bool> pending;
  // The camera shown by SetCamera has fiducials marked on photographs.
  bool fiducialsMarked = false;
};
