/*
 * Supplies the preset and sample cameras. LoadPresetCameras builds one Camera per type from the
 * program's strings, using SplitFields, the lenient number readers and AddFiducialLine.
 * LoadSampleCameras returns the user's lines from the preferences unparsed.
 */
#include "Tarquil/shell/CameraPresets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/VectorRandom.h"

namespace CameraPresets {

// Empty fields are kept, so n commas give n + 1 fields and an empty text gives one;
// LoadPresetCameras relies on this count.
std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// Reads the number at the start and ignores the rest: "6 mm" gives 6. Text without a number gives
// 0. from_chars takes no plus sign, hence the skip.
double LenientDouble(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                      std::chars_format::general);
  (void)end;
  return error == std::errc() ? value : 0.0;
}

int LenientInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  int value = 0;
  auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

// The name ends at the first white space; missing coordinates stay 0.
void AddFiducialLine(Camera* cam, const char* line) {
  CALIB3_ASSERT_IN(cam, "CAMERINF");
  char name[512] = {0};
  double x = 0, y = 0;
  std::sscanf(line ? line : "", "%511s %lf %lf", name, &x, &y);
  auto* fiducial = new Fiducial;
  fiducial->GetName() = name;
  fiducial->SetPosition(Point2DDouble(x, y));
  cam->AddFiducial(fiducial);
}

std::vector<std::unique_ptr<Camera>> LoadPresetCameras(std::vector<std::string>* names) {
  std::vector<std::unique_ptr<Camera>> cameras;
  int n = LenientInt(LoadText(kCountString));
  int id = kFirstPresetString;
  for (int i = 0; i < n; ++i) {
    auto camera = std::make_unique<Camera>();
    std::vector<std::string> fields = SplitFields(LoadText(id));
    int fiducialCount = 0;
    std::string name;
    // The position in the list is the camera type.
    camera->SetCameraType(i);
    if (fields.size() == kPresetFields) {
      name = fields[0];
      auto mm = [&](int k) { return RandomVariable(LenientDouble(fields[k]), 0.0); };
      camera->SetFormatSize(Point2DRandom(mm(1), mm(2)), 1);
      camera->SetPrincipalPoint(Point2DRandom(mm(3), mm(4)), 1);
      camera->SetFocalLength(mm(5), 1);
      VectorRandom distortion(4);
      for (int k = 0; k < 4; ++k) distortion.element(k + 1) = mm(6 + k);
      camera->SetLensDistortion(distortion, 1);
      fiducialCount = LenientInt(fields[10]);
      // A count of 0 still allows fiducials; a negative one does not.
      camera->SetHasFiducials(fiducialCount >= 0 ? 1 : 0);
      camera->SetNoFiducialFilm(!fields[11].empty() && fields[11][0] == 'n' ? 1 : 0);
    }
    for (int k = 0; k < fiducialCount; ++k) {
      // Fiducial lines follow their camera's string: with a count of 2, a camera at id 10 uses 11
      // and 12, and the next camera starts at 13.
      ++id;
      AddFiducialLine(camera.get(), LoadText(id).c_str());
    }
    ++id;
    if (names) names->push_back(name);
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

std::vector<std::string> LoadSampleCameras() {
  std::vector<std::string> lines;
  if (!preferences) return lines;
  // Missing entries become empty lines, so positions match the numbering.
  const int n = std::min(preferences->GetInt("NumCameras", 0, "Cameras"), kMaxSampleCameras);
  for (int k = 1; k <= n; ++k)
    lines.push_back(preferences->GetString(FormatText("Camera%d", k).c_str(), "", "Cameras"));
  return lines;
}

// Without a comma find gives npos, so the whole line is the name.
std::string SampleName(const std::string& line) { return line.substr(0, line.find(',')); }

}  // namespace CameraPresets
