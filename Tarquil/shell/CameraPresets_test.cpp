/*
 * Checks how comma-separated camera lines become fields, numbers and Camera objects, and how the
 * user's own lines are read back from the settings. The parsing tests run over tables of literal
 * inputs. The preset test loads the string table itself, so its expected names and sizes have to
 * change together with those strings. Each settings test works on its own ScopedPreferences and
 * writes the keys before it loads them.
 */
#include "Tarquil/shell/CameraPresets.h"

#include <gtest/gtest.h>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VOrdCollect.h"
#include "tests/support/ScopedPreferences.h"

namespace {

using namespace CameraPresets;

TEST(CameraPresets, SplitFieldsKeepsEmptyPiecesAndBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"abc", {"abc"}},
      {"", {""}},
      {" a , b,", {" a ", " b", ""}},
  };
  // The text is added to the message because a failure in this loop has the same source line for
  // each case.
  for (const Case& c : cases) EXPECT_EQ(SplitFields(c.text), c.fields) << c.text;
}

TEST(CameraPresets, LenientNumbers) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"  12.5mm", 12.5}, {"2.2E-03", 0.0022}, {"-1", -1}, {"+4", 4},
               {"abc", 0}, {"", 0}, {"0.5.5", 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(LenientDouble(c.text), c.value) << c.text;
  EXPECT_EQ(LenientInt(" -1"), -1);
  // The integer reader stops at the decimal point, so 4.9 is cut to 4 and not rounded to 5.
  EXPECT_EQ(LenientInt("4.9"), 4);
  EXPECT_EQ(LenientInt("x"), 0);
}

// Names come in collection order, so the comparisons below also fix the order of the fiducial
// lines. A null collection and an empty one both give an empty list.
std::vector<std::string> FiducialNames(const Camera& camera) {
  std::vector<std::string> names;
  if (!camera.GetFiducials()) return names;
  for (int i = 0; i < camera.GetFiducials()->count(); ++i)
    names.push_back(static_cast<Fiducial*>(camera.GetFiducials()->idAt(i))->GetName().gets());
  return names;
}

TEST(CameraPresets, PresetTableGivesEightCamerasByType) {
  std::vector<std::string> names;
  auto cameras = LoadPresetCameras(&names);
  // This has to be an ASSERT: the code below indexes cameras 0 to 7, which a shorter vector does
  // not have.
  ASSERT_EQ(cameras.size(), 8u);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "35mm film w/ Karvin Insert fiducials", "35mm film w/ frame edge fiducials",
                       "35mm film w/ other fiducials", "35mm film + no fiducials", "Digital",
                       "Video", "Other film w/ fiducials", "Other film + no fiducials"}));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cameras[i]->GetCameraType(), i);
    EXPECT_STREQ(cameras[i]->GetName().gets(), "");
  }

  const Camera& digital = *cameras[4];
  RandomVariable focal;
  Point2DRandom format, principal;
  digital.GetFocalLength(focal, 1);
  digital.GetFormatSize(format, 1);
  digital.GetPrincipalPoint(principal, 1);
  EXPECT_DOUBLE_EQ(focal.GetValue(), 8.5);
  EXPECT_DOUBLE_EQ(format.x().GetValue(), 5.6);
  EXPECT_DOUBLE_EQ(format.y().GetValue(), 4.2);
  // The principal point is the centre of the format: 5.6 / 2 = 2.8 and 4.2 / 2 = 2.1.
  EXPECT_DOUBLE_EQ(principal.x().GetValue(), 2.8);
  EXPECT_DOUBLE_EQ(principal.y().GetValue(), 2.1);
  // Lacking fiducials is not enough to count as film without them: the digital camera is neither,
  // while types 3 and 7 below are both.
  EXPECT_FALSE(digital.HasFiducials());
  EXPECT_FALSE(digital.IsNoFiducialFilm());

  EXPECT_EQ(FiducialNames(*cameras[0]), (std::vector<std::string>{"Upper", "Lower"}));
  auto* lower = static_cast<Fiducial*>(cameras[0]->GetFiducials()->idAt(1));
  EXPECT_DOUBLE_EQ(lower->GetPosition().y(), 16.6);
  EXPECT_EQ(FiducialNames(*cameras[1]),
            (std::vector<std::string>{"UpperLeft", "LowerLeft", "UpperRight", "LowerRight"}));
  // HasFiducials tells the kind of camera, not the length of its list: these types have fiducials
  // but none predefined.
  for (int type : {2, 6}) {
    EXPECT_TRUE(cameras[type]->HasFiducials()) << type;
    EXPECT_TRUE(FiducialNames(*cameras[type]).empty()) << type;
  }
  for (int type : {3, 7}) {
    EXPECT_FALSE(cameras[type]->HasFiducials()) << type;
    EXPECT_TRUE(cameras[type]->IsNoFiducialFilm()) << type;
  }
  // The distortion is stored as the line gives it.
  VectorRandom distortion(4);
  cameras[0]->GetLensDistortion(distortion, 1);
  EXPECT_EQ(distortion.size(), 4);
  EXPECT_EQ(distortion.element(1).GetValue(), 0.0);
}

TEST(CameraPresets, SampleCamerasReadInKeyOrderWithMissingKeysEmpty) {
  ScopedPreferences settings;
  EXPECT_TRUE(LoadSampleCameras().empty());
  settings->WriteInt("NumCameras", 3, "Cameras");
  settings->WriteString("Camera1", "Mine,1,2,3,4,5,0,0,0,0,4", "Cameras");
  settings->WriteString("Camera3", "Third", "Cameras");
  std::vector<std::string> lines = LoadSampleCameras();
  ASSERT_EQ(lines.size(), 3u);
  // Camera2 was not written; its empty line holds the place, so Camera3 stays at index 2.
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(SampleName(lines[0]), "Mine");
  EXPECT_EQ(SampleName(lines[2]), "Third");
}

TEST(CameraPresets, SampleCameraCountIsCapped) {
  ScopedPreferences settings;
  // Asks for 5000 cameras; the loader has to stop at 1000.
  settings->WriteInt("NumCameras", kMaxSampleCameras + 4000, "Cameras");
  settings->WriteString("Camera1", "Mine,1,2,3,4,5,0,0,0,0,4", "Cameras");
  std::vector<std::string> lines = LoadSampleCameras();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kMaxSampleCameras));
  EXPECT_EQ(SampleName(lines[0]), "Mine");
}

}  // namespace
