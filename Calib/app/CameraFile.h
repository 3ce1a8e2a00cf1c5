#pragma once

// Camera files: one object archive whose top object is a Camera, written in binary
// mode without any fiducial marks. Writing goes to a temporary file beside the target
// that replaces it only when everything was written, so a good file is never left
// half overwritten.
//
//   if (Camera* read = calib3::OpenCameraFile(path)) { camera = read; cameraPath = ...; }
//   if (calib3::SaveCameraFile(*camera, cameraPath->str())) agent->ClearCameraModified();
//   FileSelectDesc's hook: calib3::DescribeCameraFile (ChooseCameraFile installs it).

#include <optional>
#include <string>

class Camera;
class QWidget;

namespace calib3 {

enum class CameraFileError {
  none,
  cannotOpen,    // missing or unreadable
  damaged,       // the archive could not be read
  notCamera,     // the top object is something else
  wrongVersion,  // a stored version this program does not read (detail: message 444)
};

// The camera of the file (owned by the caller), or null with the reason; detail gets a
// text for the user when given. Lets only std::bad_alloc out.
Camera* ReadCameraFile(const std::string& path, CameraFileError& error, std::string* detail = nullptr);

// ReadCameraFile with the messages: 444 for a wrong version, else 404 with the file name
// and "CAM". Null when nothing was read.
Camera* OpenCameraFile(const std::string& path);

// A copy of the camera whose fiducials keep no marks (owned by the caller).
Camera* CopyWithoutFiducialMarks(const Camera& camera);

// Writes the copy without fiducial marks to path; 1 when written, 0 when not (an old
// file at path is then left as it was). No message.
// reported (when given) tells whether a failure was already reported to the user.
int WriteCameraFile(const Camera& camera, const std::string& path, bool* reported = nullptr);

// Save Camera: WriteCameraFile with message 405 when it fails. 1 when written.
int SaveCameraFile(const Camera& camera, const std::string& path);

// The camera name at the head of the camera file at path; empty when there is none.
// A wrong version shows message 444, a memory exception the low-memory box.
std::string PreviewCameraFile(const std::string& path);

// The open dialog's description hook: the preview of path into the dialog window's
// description field (control 1154), when it has one.
void DescribeCameraFile(const std::string& path, QWidget* dialogWindow);

// Open Camera's dialog: title 410 "Choose a Camera", filter 543, the preview hook. The
// chosen path, or nothing when cancelled.
std::optional<std::string> ChooseCameraFile(QWidget* parent);

// Save Camera As's dialog: "*.cam", title 514 "Save Camera", extension 515 "CAM", the
// overwrite question captioned with caption; it opens in the current directory. The
// chosen path, or nothing when cancelled.
std::optional<std::string> ChooseCameraSaveFile(QWidget* parent, const std::string& caption);

}  // namespace calib3
