#pragma once

// The camera presets (camera types) of the string table and the user's own cameras of
// the settings, section [Cameras].
//
// A preset line (strings 572 on, string 571 holds their number) has twelve fields:
// name, format width, format height, principal point X and Y, focal length (all mm),
// K1, K2, P1, P2, fiducial count (-1: no fiducials, 0: none predefined) and the kind
// letter ("n": film without fiducials). The count's fiducial lines ("name x y", mm)
// follow it. A user camera line has eleven fields: name, the nine values as texts of
// the Camera Information fields, and the camera type it starts from.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Camera;

namespace CameraPresets {

constexpr int kCountString = 571;
constexpr int kFirstPresetString = 572;
constexpr int kPresetFields = 12;
constexpr int kSampleFields = 11;
// The film cameras without fiducials, which the calibrator refuses.
constexpr int kNoFiducialFilm35 = 3;
constexpr int kNoFiducialFilmOther = 7;

// Pieces between commas, in order; empty pieces stay, blanks are not trimmed.
std::vector<std::string> SplitFields(std::string_view text);

// Lenient numbers: leading blanks skipped, the number ends where it cannot go on, 0
// when there is none.
double LenientDouble(std::string_view text);
int LenientInt(std::string_view text);

// One preset fiducial ("%s %lf %lf") appended to camera's fiducials.
void AddFiducialLine(Camera* camera, const char* line);

// One camera per preset, index = camera type; names receives the preset names (the
// camera keeps no name). A preset line without twelve fields gives a default camera
// of that type and an empty name, so that name positions stay camera types.
std::vector<std::unique_ptr<Camera>> LoadPresetCameras(std::vector<std::string>* names);

// The user camera lines Camera1 .. CameraN of [Cameras] (N = NumCameras, at most
// kMaxSampleCameras), missing keys as empty lines; none without a settings object.
constexpr int kMaxSampleCameras = 1000;
std::vector<std::string> LoadSampleCameras();

// The list text of a user camera line: the text before the first comma.
std::string SampleName(const std::string& line);

}  // namespace CameraPresets
