/*
 * Checks the model without widgets, calling it as the dialog would: construct, Edit, then Select,
 * Add or Delete, and Ok. Each test builds a camera of a chosen type, since the type and the
 * photographs decide whether Add and Delete are enabled, and compares the model's lines, texts and
 * flags with what the camera holds. The expected texts also pin down the number formats: two
 * decimals in the list, six in X and Y, four in the squareness.
 */
#include "Tarquil/shell/FiducialsModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/shell/CameraPresets.h"
#include "platform/classlib/VOrdCollect.h"

namespace {

using M = FiducialsModel;

// The model's constructor switches on this type: 1 has fixed preset fiducials, 2 has user-defined
// ones, and 4 takes the default branch, which restricts nothing.
std::unique_ptr<Camera> CameraOfType(int type) {
  auto camera = std::make_unique<Camera>();
  camera->SetCameraType(type);
  camera->SetHasFiducials(1);
  return camera;
}

Fiducial* FiducialAt(const Camera& camera, int i) {
  return static_cast<Fiducial*>(camera.GetFiducials()->idAt(i));
}

int FiducialCount(const Camera& camera) {
  return camera.GetFiducials() ? camera.GetFiducials()->count() : 0;
}

// A user-defined camera (type 2) with the fiducials A (1, 2) and B (3, 4).
std::unique_ptr<Camera> TwoFiducials() {
  auto camera = CameraOfType(2);
  CameraPresets::AddFiducialLine(camera.get(), "A 1 2");
  CameraPresets::AddFiducialLine(camera.get(), "B 3 4");
  return camera;
}

TEST(FiducialsModel, FixedPresetFiducialsCanBeRenamedAndMovedButNotAddedOrDeleted) {
  auto camera = CameraOfType(1);
  for (const char* line : {"UpperLeft 0.0 0.0", "LowerLeft 0.0 24.0", "UpperRight 36.0 0.0",
                           "LowerRight 36.0 24.0"})
    CameraPresets::AddFiducialLine(camera.get(), line);
  // The pointer is kept to show later that Ok updated the existing object rather than replacing
  // it.
  Fiducial* lowerLeft = FiducialAt(*camera, 1);
  M model(camera.get());
  EXPECT_FALSE(model.addEnabled);
  EXPECT_FALSE(model.deleteEnabled);
  EXPECT_EQ(model.selection, 0);
  EXPECT_EQ(model.Text(M::kName), "UpperLeft");
  EXPECT_EQ(model.lines[1], "LowerLeft   0.00  24.00");

  ASSERT_EQ(model.Select(1), 0);
  EXPECT_EQ(model.Text(M::kY), "24.000000");
  // Type 1 clears editable, so Select does not turn Delete on.
  EXPECT_FALSE(model.deleteEnabled);
  model.Edit(M::kName, "Bottom");
  model.Edit(M::kX, "1.2 cm");
  // Only this Select moves the typed texts into the copy: 1.2 cm is parsed as 12 mm and printed
  // six characters wide, hence the two spaces before 12.00.
  ASSERT_EQ(model.Select(0), 0);
  EXPECT_EQ(model.lines[1], "Bottom  12.00  24.00");
  EXPECT_STREQ(lowerLeft->GetName().gets(), "LowerLeft");  // nothing written yet

  ASSERT_EQ(model.Ok(), 0);
  ASSERT_EQ(FiducialCount(*camera), 4);
  EXPECT_EQ(FiducialAt(*camera, 1), lowerLeft);
  EXPECT_STREQ(lowerLeft->GetName().gets(), "Bottom");
  EXPECT_DOUBLE_EQ(lowerLeft->GetPosition().x(), 12.0);
}

TEST(FiducialsModel, AddAppendsUnnamedAtTheEnd) {
  auto camera = CameraOfType(2);
  M model(camera.get());
  EXPECT_TRUE(model.lines.empty());
  ASSERT_EQ(model.Add(), 0);
  EXPECT_EQ(model.lines, (std::vector<std::string>{"Unnamed   0.00   0.00"}));
  EXPECT_EQ(model.selection, 0);
  EXPECT_TRUE(model.deleteEnabled);
  EXPECT_EQ(model.Text(M::kName), "Unnamed");
  model.Edit(M::kName, "Mid");
  model.Edit(M::kY, "5");
  // No Select comes between typing and Ok, so this relies on Ok committing the entry shown.
  ASSERT_EQ(model.Ok(), 0);
  ASSERT_EQ(FiducialCount(*camera), 1);
  EXPECT_STREQ(FiducialAt(*camera, 0)->GetName().gets(), "Mid");
  EXPECT_DOUBLE_EQ(FiducialAt(*camera, 0)->GetPosition().y(), 5.0);
}

TEST(FiducialsModel, BadNumberKeepsTheEntryAndWritesNothing) {
  auto camera = TwoFiducials();
  M model(camera.get());
  model.Edit(M::kX, "1.x");
  // The same bad text blocks Select, Add and Ok in turn, since each commits the fields and a
  // refusal leaves fieldsChanged set.
  EXPECT_EQ(model.Select(1), M::kBadNumber);
  EXPECT_EQ(model.selection, 0);
  EXPECT_EQ(model.Text(M::kX), "1.x");
  EXPECT_EQ(model.Add(), M::kBadNumber);
  EXPECT_EQ(model.lines.size(), 2u);
  EXPECT_EQ(model.Ok(), M::kBadNumber);
  EXPECT_DOUBLE_EQ(FiducialAt(*camera, 0)->GetPosition().x(), 1.0);
}

TEST(FiducialsModel, RenameWithoutOkLeavesTheCamera) {
  auto camera = TwoFiducials();
  {
    M model(camera.get());
    model.Edit(M::kName, "Renamed");
    ASSERT_EQ(model.Select(1), 0);
    EXPECT_EQ(model.lines[0], "Renamed   1.00   2.00");
  }
  EXPECT_STREQ(FiducialAt(*camera, 0)->GetName().gets(), "A");
}

TEST(FiducialsModel, MarkedFiducialIsNotDeleted) {
  auto camera = TwoFiducials();
  Fiducial* b = FiducialAt(*camera, 1);
  FiducialPoint first(Point2DRandom(), b, nullptr);
  FiducialPoint second(Point2DRandom(), b, nullptr);
  M model(camera.get());
  ASSERT_EQ(model.Select(1), 0);
  int marks = 0;
  EXPECT_EQ(model.Delete(marks), M::kStillMarked);
  EXPECT_EQ(marks, 2);
  EXPECT_EQ(model.lines.size(), 2u);
}

TEST(FiducialsModel, DeleteDropsWhatWasTypedForTheEntry) {
  auto camera = TwoFiducials();
  Fiducial* b = FiducialAt(*camera, 1);
  M model(camera.get());
  model.Edit(M::kName, "Typed");
  int marks = 0;
  // B moves up to index 0 here. Had the typed text been kept, the selection that follows would
  // have renamed B to Typed and moved it to (1, 2).
  ASSERT_EQ(model.Delete(marks), 0);
  EXPECT_EQ(model.lines, (std::vector<std::string>{"B   3.00   4.00"}));
  EXPECT_EQ(model.selection, 0);
  EXPECT_EQ(model.Text(M::kName), "B");
  ASSERT_EQ(model.Ok(), 0);
  ASSERT_EQ(FiducialCount(*camera), 1);
  EXPECT_EQ(FiducialAt(*camera, 0), b);
  EXPECT_STREQ(b->GetName().gets(), "B");

  // The last one deleted leaves an empty list and nothing selected.
  M again(camera.get());
  ASSERT_EQ(again.Delete(marks), 0);
  EXPECT_EQ(again.selection, -1);
  EXPECT_FALSE(again.deleteEnabled);
  EXPECT_EQ(again.Text(M::kName), "");
}

TEST(FiducialsModel, UsedUserCameraKeepsItsFiducials) {
  auto camera = TwoFiducials();
  Photograph photo;
  camera->AddPhotograph(&photo);
  M model(camera.get());
  EXPECT_TRUE(model.addEnabled);
  EXPECT_FALSE(model.deleteEnabled);
  ASSERT_EQ(model.Select(1), 0);
  EXPECT_FALSE(model.deleteEnabled);
  // The model looks at the photographs once, in its constructor, so a new model is needed to see
  // the camera as unused.
  camera->RemovePhotograph(&photo);

  M unused(camera.get());
  EXPECT_FALSE(unused.deleteEnabled);  // until an entry is selected
  ASSERT_EQ(unused.Select(1), 0);
  EXPECT_TRUE(unused.deleteEnabled);
}

TEST(FiducialsModel, PixelSquarenessAndItsCalibrateFlag) {
  auto camera = CameraOfType(4);
  // A fixed flag of 0 appears as calibrate on; once it is turned off, Ok writes 1.
  camera->SetPixelSquareness(RandomVariable(1.0, 0.0001, 0));
  M model(camera.get());
  EXPECT_EQ(model.Text(M::kSquareness), "1.0000");
  EXPECT_TRUE(model.calibrate);
  model.Edit(M::kSquareness, "0.98");
  model.calibrate = false;
  ASSERT_EQ(model.Ok(), 0);
  RandomVariable squareness = camera->GetPixelSquareness();
  EXPECT_DOUBLE_EQ(squareness.GetValue(), 0.98);
  // Ok writes its own constant variance, whatever the camera had before, here 0.0001.
  EXPECT_DOUBLE_EQ(squareness.Variance(), 0.1);
  EXPECT_EQ(squareness.Fixed(), 1);

  // A squareness that is not a number is refused, and nothing is written.
  CameraPresets::AddFiducialLine(camera.get(), "A 1 2");
  // "square" has no number at its start, the empty text counts as blank, 1.0x leaves an x over,
  // and nan parses but is not finite.
  for (const char* text : {"square", "", "1.0x", "nan"}) {
    SCOPED_TRACE(text);
    M other(camera.get());
    EXPECT_FALSE(other.calibrate);
    // This valid rename must not reach the camera either, so the name is still A after the
    // refusal.
    other.Edit(M::kName, "B");
    other.Edit(M::kSquareness, text);
    EXPECT_EQ(other.Ok(), M::kBadNumber);
    EXPECT_DOUBLE_EQ(camera->GetPixelSquareness().GetValue(), 0.98);
    EXPECT_STREQ(static_cast<Fiducial*>(camera->GetFiducials()->idAt(0))->GetName().gets(), "A");
  }
  M spaced(camera.get());
  // The blanks and the plus sign are skipped before parsing, so this is a valid 1.02.
  spaced.Edit(M::kSquareness, " +1.02 ");
  ASSERT_EQ(spaced.Ok(), 0);
  EXPECT_DOUBLE_EQ(camera->GetPixelSquareness().GetValue(), 1.02);
}

}  // namespace
