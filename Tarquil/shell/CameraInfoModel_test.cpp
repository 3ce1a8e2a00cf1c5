/*
 * Checks CameraInfoModel, the logic behind the camera dialog, without opening a window. The tests
 * pass a camera or null to SetCamera, act as the user through Edit, TypeChanged and SampleChosen,
 * then call Ok and compare its message code, the shown texts and the caller's camera. A refused Ok
 * must leave the caller's pointer and camera as they were, while an accepted one returns 0. Sample
 * lines are written to the preferences before the model exists.
 */
#include "Tarquil/shell/CameraInfoModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VOrdCollect.h"
#include "tests/support/ScopedPreferences.h"

namespace {

using M = CameraInfoModel;

double Focal(const Camera& camera) {
  RandomVariable focal;
  camera.GetFocalLength(focal, 1);
  return focal.GetValue();
}

Point2DRandom Format(const Camera& camera) {
  Point2DRandom p;
  camera.GetFormatSize(p, 1);
  return p;
}

Point2DRandom Principal(const Camera& camera) {
  Point2DRandom p;
  camera.GetPrincipalPoint(p, 1);
  return p;
}

std::vector<std::string> FiducialNames(const Camera& camera) {
  std::vector<std::string> names;
  if (!camera.GetFiducials()) return names;
  for (int i = 0; i < camera.GetFiducials()->count(); ++i)
    names.push_back(static_cast<Fiducial*>(camera.GetFiducials()->idAt(i))->GetName().gets());
  return names;
}

// A calibrated digital camera with a focal length that carries a precision.
std::unique_ptr<Camera> DigitalCamera() {
  auto camera = std::make_unique<Camera>();
  camera->SetCameraType(4);
  camera->SetName("Mine");
  // The second number is the variance: 0.04 is what Variance() must still report after an edit of
  // the value.
  camera->SetFocalLength(RandomVariable(7.25, 0.04), 1);
  camera->SetFormatSize(Point2DRandom(RandomVariable(6.4), RandomVariable(4.8)), 1);
  camera->SetPrincipalPoint(Point2DRandom(RandomVariable(3.1), RandomVariable(2.3)), 1);
  VectorRandom distortion(4);
  distortion.element(1) = RandomVariable(0.00125);
  distortion.element(3) = RandomVariable(-2.5e-5);
  camera->SetLensDistortion(distortion, 1);
  camera->SetCalibrated(1);
  return camera;
}

TEST(CameraInfoModel, NewCameraTakesPresetZeroAndTheTypedName) {
  M model(1);
  model.SetCamera(nullptr);
  EXPECT_EQ(model.Text(M::kName), "");
  // Lengths are shown with four decimals, padded on the left to seven characters, hence the blank
  // in " 8.3000" but none in "50.0000".
  EXPECT_EQ(model.Text(M::kFocal), "50.0000");
  EXPECT_EQ(model.Text(M::kFormatWidth), "35.0000");
  EXPECT_EQ(model.Text(M::kPrincipalY), " 8.3000");
  EXPECT_EQ(model.Text(M::kK1), "0");
  EXPECT_EQ(model.comboIndex, 0);
  EXPECT_TRUE(model.fiducialsEnabled);
  EXPECT_EQ(model.fiducialLines, (std::vector<std::string>{"Upper   0.00   0.00", "Lower   0.00  16.60"}));
  EXPECT_EQ(model.calibratedText, "no");

  Camera* camera = nullptr;
  // Without a usable name Ok makes nothing and the pointer stays null; two blanks count as no
  // name, just like the empty text.
  EXPECT_EQ(model.Ok(camera), M::kBlankName);
  EXPECT_EQ(camera, nullptr);
  model.Edit(M::kName, "  ");
  EXPECT_EQ(model.Ok(camera), M::kBlankName);
  model.Edit(M::kName, "New one");
  ASSERT_EQ(model.Ok(camera), 0);
  // With a null pointer, an accepted Ok creates the camera and passes it out, so the test takes
  // ownership here to have it deleted.
  std::unique_ptr<Camera> made(camera);
  EXPECT_STREQ(made->GetName().gets(), "New one");
  EXPECT_EQ(made->GetCameraType(), 0);
  EXPECT_DOUBLE_EQ(Focal(*made), 50.0);
  EXPECT_DOUBLE_EQ(Format(*made).x().GetValue(), 35.0);
  EXPECT_DOUBLE_EQ(Format(*made).y().GetValue(), 23.0);
  EXPECT_DOUBLE_EQ(Principal(*made).x().GetValue(), 12.5);
  EXPECT_DOUBLE_EQ(Principal(*made).y().GetValue(), 8.3);
  EXPECT_EQ(FiducialNames(*made), (std::vector<std::string>{"Upper", "Lower"}));
}

TEST(CameraInfoModel, NonBlankNames) {
  EXPECT_FALSE(M::IsNonBlank(""));
  EXPECT_FALSE(M::IsNonBlank("   "));
  // Blank means spaces here: a lone tab passes as a name.
  EXPECT_TRUE(M::IsNonBlank("\t"));
  EXPECT_TRUE(M::IsNonBlank(" a "));
}

TEST(CameraInfoModel, ShowsTheCallersCameraUnderItsType) {
  auto camera = DigitalCamera();
  M model(1);
  model.SetCamera(camera.get());
  EXPECT_EQ(model.Text(M::kName), "Mine");
  EXPECT_EQ(model.comboIndex, 4);
  EXPECT_EQ(model.Text(M::kFocal), " 7.2500");
  EXPECT_EQ(model.Text(M::kK1), "0.00125");
  // Four decimals would show -2.5e-5 as zero, so distortion terms use a general format with a
  // capital E and a two-digit exponent instead.
  EXPECT_EQ(model.Text(M::kP1), "-2.5E-05");
  EXPECT_EQ(model.calibratedText, "yes");
  EXPECT_FALSE(model.fiducialsEnabled);
  EXPECT_TRUE(model.fiducialLines.empty());
  EXPECT_FALSE(model.IsModified());
  // The model edits a copy, which is what lets a cancelled dialog leave the caller's camera alone.
  EXPECT_NE(model.WorkingCamera(), camera.get());
}

TEST(CameraInfoModel, RenameOnlyCopiesNothingElse) {
  auto camera = DigitalCamera();
  M model(1);
  model.SetCamera(camera.get());
  // A value changed behind the dialog's back stays: only the name is given.
  camera->SetFocalLength(RandomVariable(9.0), 1);
  model.Edit(M::kName, "Renamed");
  // Ok takes the pointer by reference, so a separate variable shows whether it was swapped; an
  // existing camera must be updated in place.
  Camera* result = camera.get();
  ASSERT_EQ(model.Ok(result), 0);
  EXPECT_EQ(result, camera.get());
  EXPECT_STREQ(camera->GetName().gets(), "Renamed");
  // SetCamera copied 7.25 into the model, so an Ok that wrote every field back would turn 9.0 into
  // 7.25 here.
  EXPECT_DOUBLE_EQ(Focal(*camera), 9.0);
}

// Each row gives the typed text, the answer of Ok and the focal length the caller's camera holds
// afterwards. Lengths end up in millimetres: "50 cm" is 50 * 10 = 500. An unknown unit or empty
// text is no number at all, whereas "0" parses and is then refused by the size check, so those
// rows still expect the original 7.25.
TEST(CameraInfoModel, NumbersMayCarryUnitWords) {
  struct Case {
    const char* text;
    int message;
    double focal;
  } cases[] = {
      {"50 cm", 0, 500.0}, {"35mm", 0, 35.0}, {"2.2E-03", 0, 0.0022}, {"1 in", 0, 25.4},
      {"12 zz", M::kBadNumber, 7.25}, {"", M::kBadNumber, 7.25}, {"0", M::kBadParameters, 7.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto camera = DigitalCamera();
    M model(1);
    model.SetCamera(camera.get());
    model.Edit(M::kFocal, c.text);
    Camera* result = camera.get();
    EXPECT_EQ(model.Ok(result), c.message);
    EXPECT_NEAR(Focal(*camera), c.focal, 1e-6);  // the units' rounded factors
  }
}

TEST(CameraInfoModel, EditedValuesKeepTheirPrecisionAndDistortionIsStoredAsTyped) {
  auto camera = DigitalCamera();
  M model(1);
  model.SetCamera(camera.get());
  model.Edit(M::kFocal, "8");
  model.Edit(M::kK2, "1.5e-7");
  Camera* result = camera.get();
  ASSERT_EQ(model.Ok(result), 0);
  RandomVariable focal;
  camera->GetFocalLength(focal, 1);
  EXPECT_DOUBLE_EQ(focal.GetValue(), 8.0);
  // Typing 8 replaces the value alone; the variance set in DigitalCamera is carried over.
  EXPECT_NEAR(focal.Variance(), 0.04, 1e-12);
  VectorRandom distortion(4);
  camera->GetLensDistortion(distortion, 1);
  EXPECT_DOUBLE_EQ(distortion.element(1).GetValue(), 0.00125);
  EXPECT_DOUBLE_EQ(distortion.element(2).GetValue(), 1.5e-7);
  EXPECT_DOUBLE_EQ(distortion.element(3).GetValue(), -2.5e-5);
}

TEST(CameraInfoModel, BadNumberChangesNothing) {
  auto camera = DigitalCamera();
  M model(1);
  model.SetCamera(camera.get());
  model.Edit(M::kFocal, "60");
  // One good and one bad field: all texts must parse before a value is stored, so the valid 60 may
  // not reach even the working camera.
  model.Edit(M::kPrincipalX, "3.x");
  Camera* result = camera.get();
  EXPECT_EQ(model.Ok(result), M::kBadNumber);
  EXPECT_DOUBLE_EQ(Focal(*model.WorkingCamera()), 7.25);
  EXPECT_DOUBLE_EQ(Focal(*camera), 7.25);
  EXPECT_STREQ(camera->GetName().gets(), "Mine");
  // The rejected text stays in the field for the user to correct.
  EXPECT_EQ(model.Text(M::kPrincipalX), "3.x");
}

TEST(CameraInfoModel, ZeroSizesAreRefused) {
  for (int id : {M::kFormatWidth, M::kFormatHeight, M::kFocal}) {
    SCOPED_TRACE(id);
    M model(1);
    model.SetCamera(nullptr);
    // A name is filled in so that the answer cannot be kBlankName.
    model.Edit(M::kName, "x");
    model.Edit(id, "0");
    Camera* camera = nullptr;
    EXPECT_EQ(model.Ok(camera), M::kBadParameters);
    EXPECT_EQ(camera, nullptr);
    model.Edit(id, "-3");
    EXPECT_EQ(model.Ok(camera), M::kBadParameters);
  }
}

// The constructor argument decides: 1 refuses the film types 3 and 7, while 0 lets them through
// with the fiducial controls disabled.
TEST(CameraInfoModel, FilmWithoutFiducialsIsRefusedWhenAsked) {
  for (int type : {3, 7}) {
    M refusing(1);
    refusing.SetCamera(nullptr);
    refusing.comboIndex = type;  // as the combo shows the user's choice
    EXPECT_EQ(refusing.TypeChanged(type), M::kNoFiducialFilmRefused);
    // The combo has already moved when TypeChanged runs, so a refusal must set comboIndex back to
    // the previous type, 0, and leave the working camera and the typeChanged flag alone.
    EXPECT_EQ(refusing.comboIndex, 0);
    EXPECT_EQ(refusing.WorkingCamera()->GetCameraType(), 0);
    EXPECT_FALSE(refusing.typeChanged);

    M allowing(0);
    allowing.SetCamera(nullptr);
    EXPECT_EQ(allowing.TypeChanged(type), 0);
    EXPECT_EQ(allowing.comboIndex, type);
    EXPECT_FALSE(allowing.fiducialsEnabled);
    EXPECT_TRUE(allowing.IsModified());
  }
}

TEST(CameraInfoModel, EachTypeKeepsTheValuesTypedForIt) {
  M model(1);
  model.SetCamera(nullptr);
  model.Edit(M::kFocal, "45");
  ASSERT_EQ(model.TypeChanged(4), 0);
  EXPECT_EQ(model.Text(M::kFocal), " 8.5000");
  EXPECT_EQ(model.Text(M::kFormatWidth), " 5.6000");
  EXPECT_EQ(model.Text(M::kFormatHeight), " 4.2000");
  EXPECT_EQ(model.Text(M::kPrincipalX), " 2.8000");
  EXPECT_EQ(model.Text(M::kPrincipalY), " 2.1000");
  // The preset's values fill the fields without counting as the user's edits.
  EXPECT_FALSE(model.Modified(M::kFocal));
  ASSERT_EQ(model.TypeChanged(2), 0);
  EXPECT_TRUE(model.fiducialsEnabled);
  // Type 2 allows fiducials but its preset has none, so the controls are enabled over an empty
  // list.
  EXPECT_TRUE(model.fiducialLines.empty());
  ASSERT_EQ(model.TypeChanged(0), 0);
  // The text was parsed when type 0 was left and is formatted anew on return, so "45" comes back
  // as "45.0000".
  EXPECT_EQ(model.Text(M::kFocal), "45.0000");

  // A bad number keeps the type.
  model.Edit(M::kK1, "abc");
  // Leaving a type first reads its fields, so text that is no number blocks the switch before the
  // combo or the fields change.
  EXPECT_EQ(model.TypeChanged(4), M::kBadNumber);
  EXPECT_EQ(model.comboIndex, 0);
  EXPECT_EQ(model.Text(M::kK1), "abc");
}

TEST(CameraInfoModel, SampleCameraLineFillsTheFieldsAsTyped) {
  ScopedPreferences settings;
  settings->WriteInt("NumCameras", 4, "Cameras");
  settings->WriteString("Camera1", "Pocket,5.1,3.8,2.5,1.9,6 mm,0.001,0,0,0,4", "Cameras");
  // This line splits into twelve fields, one more than the eleven of the other three, and is
  // skipped without a message.
  settings->WriteString("Camera2", "Twelve,1,2,3,4,5,6,7,8,9,4,x", "Cameras");
  settings->WriteString("Camera3", "Film,35,23,18,11,50,0,0,0,0,3", "Cameras");
  settings->WriteString("Camera4", "Odd,35,23,18,11,50,0,0,0,0,12", "Cameras");
  auto camera = DigitalCamera();
  camera->SetCameraType(0);
  M model(1);
  model.SetCamera(camera.get());
  ASSERT_EQ(model.SampleCameras().size(), 4u);

  EXPECT_EQ(model.SampleChosen(1), 0);  // twelve fields: nothing applied
  EXPECT_EQ(model.comboIndex, 0);
  EXPECT_EQ(model.Text(M::kFocal), " 7.2500");
  EXPECT_EQ(model.SampleChosen(2), M::kNoFiducialFilmRefused);
  model.SampleChosen(3);  // no such type
  EXPECT_EQ(model.comboIndex, 0);

  EXPECT_EQ(model.SampleChosen(0), 0);
  EXPECT_EQ(model.comboIndex, 4);
  EXPECT_EQ(model.Text(M::kName), "Mine");
  // Sample values are put in as the text of the line, units included, unlike preset values, which
  // appear formatted as " 8.5000". Ok later reads "6 mm" as 6.0.
  EXPECT_EQ(model.Text(M::kFocal), "6 mm");
  EXPECT_EQ(model.Text(M::kFormatWidth), "5.1");
  EXPECT_EQ(model.Text(M::kK1), "0.001");
  // The sample replaces the measured values, so the calibrated mark of DigitalCamera is gone.
  EXPECT_EQ(model.calibratedText, "no");
  EXPECT_TRUE(model.sampleApplied);

  Camera* result = camera.get();
  ASSERT_EQ(model.Ok(result), 0);
  EXPECT_EQ(camera->GetCameraType(), 4);
  EXPECT_DOUBLE_EQ(Focal(*camera), 6.0);
  EXPECT_DOUBLE_EQ(Principal(*camera).y().GetValue(), 1.9);
  EXPECT_STREQ(camera->GetName().gets(), "Mine");
}

// A film camera of type 1 with four fiducials.
std::unique_ptr<Camera> FilmCamera() {
  auto camera = std::make_unique<Camera>();
  camera->SetCameraType(1);
  camera->SetName("Film");
  camera->SetHasFiducials(1);
  for (const char* name : {"UL", "LL", "UR", "LR"}) {
    auto* fiducial = new Fiducial;
    fiducial->GetName() = name;
    camera->AddFiducial(fiducial);
  }
  return camera;
}

// A FiducialPoint built on one of the camera's fiducials makes them count as marked. A type that
// brings none of its own is then refused, while type 0 passes because its preset has the fiducials
// Upper and Lower.
TEST(CameraInfoModel, TypesWithoutFiducialsAreRefusedWhileTheFiducialsAreMarked) {
  ScopedPreferences settings;
  settings->WriteInt("NumCameras", 2, "Cameras");
  settings->WriteString("Camera1", "Pocket,5.1,3.8,2.5,1.9,6,0,0,0,0,4", "Cameras");
  settings->WriteString("Camera2", "Insert,35,23,12,8,50,0,0,0,0,0", "Cameras");
  auto camera = FilmCamera();
  auto* first = static_cast<Fiducial*>(camera->GetFiducials()->idAt(0));
  // Digital, video and the film types that bring no fiducials of their own.
  struct Case {
    int type;
    int marked;
    int message;
  } cases[] = {{4, 1, M::kMarkedFiducialsRefused}, {5, 1, M::kMarkedFiducialsRefused},
               {2, 1, M::kMarkedFiducialsRefused}, {6, 1, M::kMarkedFiducialsRefused},
               {0, 1, 0},                          {4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " marked " << c.marked);
    std::unique_ptr<FiducialPoint> mark;
    // The mark lasts for one pass of the loop; the last row expects 0 for type 4 because no mark
    // is left by then.
    if (c.marked) mark = std::make_unique<FiducialPoint>(Point2DRandom(), first, nullptr);
    M model(1);
    model.SetCamera(camera.get());
    EXPECT_EQ(model.TypeChanged(c.type), c.message);
    EXPECT_EQ(model.comboIndex, c.message ? 1 : c.type);
    EXPECT_EQ(model.WorkingCamera()->GetCameraType(), c.message ? 1 : c.type);
  }
  // A user camera line of such a type is refused the same way.
  FiducialPoint mark(Point2DRandom(), first, nullptr);
  M model(1);
  model.SetCamera(camera.get());
  EXPECT_EQ(model.SampleChosen(0), M::kMarkedFiducialsRefused);
  EXPECT_EQ(model.comboIndex, 1);
  EXPECT_FALSE(model.sampleApplied);
  EXPECT_EQ(model.SampleChosen(1), 0);
  EXPECT_EQ(model.comboIndex, 0);
}

TEST(CameraInfoModel, OnlyTheEditedValuesChangeTheCamera) {
  // A calibrated lens whose values have more digits than the fields show.
  auto calibrated = [] {
    auto camera = DigitalCamera();
    // Shown with four decimals this is " 7.2512", so a value read back from an untouched field
    // would differ from the stored 7.2512345678.
    camera->SetFocalLength(RandomVariable(7.2512345678, 0.04), 1);
    camera->SetPrincipalPoint(Point2DRandom(RandomVariable(3.123456789, 1e-4), RandomVariable(2.3456789, 2e-4)), 1);
    camera->SetFormatSize(Point2DRandom(RandomVariable(6.412345678), RandomVariable(4.812345678)), 1);
    VectorRandom distortion(4);
    const double values[] = {1.23456789e-3, -2.3456789e-6, 3.456789e-5, -4.56789e-5};
    for (int k = 0; k < 4; ++k) distortion.element(k + 1) = RandomVariable(values[k], 1e-12 * (k + 1));
    camera->SetLensDistortion(distortion, 1);
    return camera;
  };
  struct Case {
    const char* what;
    std::function<void(M&)> action;
    std::vector<int> changed;
  } cases[] = {
      {"focal length typed", [](M& m) { m.Edit(M::kFocal, "8"); }, {M::kFocal}},
      {"fiducials accepted", [](M& m) { m.FiducialsAccepted(); }, {}},
      {"principal point x and K2 typed",
       [](M& m) {
         // x and y share one Point2DRandom, and the distortion terms share one vector; writing
         // back x or K2 must leave the neighbours' values and variances as they were.
         m.Edit(M::kPrincipalX, "3");
         m.Edit(M::kK2, "1e-7");
       },
       {M::kPrincipalX, M::kK2}},
      {"another type and back", [](M& m) { ASSERT_EQ(m.TypeChanged(5), 0); ASSERT_EQ(m.TypeChanged(4), 0); }, {}},
  };
  // Gathers the numeric fields under their control ids. The four distortion ids have to follow
  // each other from kK1 without a gap for kK1 + k to name them.
  auto values = [](const Camera& camera) {
    std::map<int, RandomVariable> v;
    camera.GetFocalLength(v[M::kFocal], 1);
    Point2DRandom p;
    camera.GetPrincipalPoint(p, 1);
    v[M::kPrincipalX] = p.x();
    v[M::kPrincipalY] = p.y();
    camera.GetFormatSize(p, 1);
    v[M::kFormatWidth] = p.x();
    v[M::kFormatHeight] = p.y();
    VectorRandom distortion(4);
    camera.GetLensDistortion(distortion, 1);
    for (int k = 0; k < 4; ++k) v[M::kK1 + k] = distortion.element(k + 1);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto camera = calibrated();
    const std::map<int, RandomVariable> before = values(*camera);
    M model(1);
    model.SetCamera(camera.get());
    c.action(model);
    Camera* result = camera.get();
    ASSERT_EQ(model.Ok(result), 0);
    const std::map<int, RandomVariable> after = values(*camera);
    // at() throws on an id that is not in the map, so a new numeric field between kFirstNumber and
    // kLastNumber must also be read in the values lambda.
    for (int id = M::kFirstNumber; id <= M::kLastNumber; ++id) {
      SCOPED_TRACE(id);
      const bool edited = std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
      if (edited) {
        EXPECT_NE(after.at(id).GetValue(), before.at(id).GetValue());
      } else {
        // EXPECT_EQ demands the exact value, where EXPECT_DOUBLE_EQ would let a small rounding
        // difference pass.
        EXPECT_EQ(after.at(id).GetValue(), before.at(id).GetValue());
        EXPECT_EQ(after.at(id).Variance(), before.at(id).Variance());
      }
    }
  }
}

}  // namespace
