/*
 * None of these calls touches a file: they return null, 0 or an empty value, and ReadCameraFile
 * also sets cannotOpen, so callers have to handle the failure result.
 */
#include "Calib/CameraFile.h"

namespace calib3 {
Camera* ReadCameraFile(const std::string&, CameraFileError& error, std::string*) { error = CameraFileError::cannotOpen; return nullptr; }
Camera* OpenCameraFile(const std::string&) { return nullptr; }
Camera* CopyWithoutFiducialMarks(const Camera&) { return nullptr; }
int WriteCameraFile(const Camera&, const std::string&) { return 0; }
int SaveCameraFile(const Camera&, const std::string&) { return 0; }
std::string PreviewCameraFile(const std::string&) { return {}; }
void DescribeCameraFile(const std::string&, QWidget*) {}
std::optional<std::string> ChooseCameraFile(QWidget*) { return {}; }
std::optional<std::string> ChooseCameraSaveFile(QWidget*, const std::string&) { return {}; }
}  // namespace calib3
