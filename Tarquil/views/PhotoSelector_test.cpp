/*
 * Exercises the photograph pane of PhotoSelector against small image files written to a temporary
 * directory. The fixture builds a project, a test adds photographs to its collection before or
 * after SetProject, and then reads the buttons of the ThumbGroup for order, numbers and
 * placeholders. Button and group pointers are compared across changes, because the pane is
 * expected to keep what still applies instead of building it again. Where messages matter, the
 * point at which the RecordingUserInterface is created decides which steps are covered.
 */
#include "Tarquil/views/PhotoSelector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include <QPointer>
#include <QTest>

#include "platform/ui/RecordingUserInterface.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/ThumbGroup.h"
#include "tests/support/GridPhotoFiles.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// Opening is replaced by a counter, so a test can tell whether a double click reached OpenSelected
// without anything being opened.
class CountingSelector : public PhotoSelector {
 public:
  explicit CountingSelector(int multi = 0) : PhotoSelector(nullptr, multi) {}
  void OpenSelected() override { ++opened; }
  int opened = 0;
};

// The result is in pane order, so comparing it with a list checks the order as well as the
// content.
std::vector<std::string> Names(const ThumbGroup& group) {
  std::vector<std::string> names;
  for (ImageButton* b : group.GetThumbnails()) names.push_back(b->GetFileName().str());
  return names;
}

// These numbers come from the buttons and not from their positions, so gaps show which photographs
// the pane leaves out.
std::vector<int> Numbers(const ThumbGroup& group) {
  std::vector<int> numbers;
  for (ImageButton* b : group.GetThumbnails()) numbers.push_back(b->GetNumber());
  return numbers;
}

// A project on the camera, as the calibrator starts one.
Project* ProjectOn(Camera* camera) {
  // The caller has to take ownership; the tests put the result into a unique_ptr at once.
  auto* project = new Project;
  project->SetCamera(camera);
  project->SetDescription(camera->GetName());
  return project;
}

// Members are destroyed in reverse order: the project goes first, then the directory holding its
// files, then the preferences.
class PhotoSelectorTest : public ::testing::Test {
 protected:
  // These four files exist at the start of a test. Nothing writes missing.bmp or gone.bmp, which
  // is what makes those photographs missing.
  void SetUp() override {
    project.reset(ProjectOn(new Camera));
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) ASSERT_TRUE(calib3::test::WriteGridPhoto(dir.file(n)));
  }
  // As the import does it: camera and station first, then into the collection.
  Photograph* AddWithStation(const char* name) { return AddWithStation(*project, dir.file(name)); }
  // Taking the project as an argument lets a test with two projects fill either one.
  static Photograph* AddWithStation(Project& p, const std::string& path) {
    auto* photo = new Photograph(path.c_str());
    photo->SetCamera(p.GetCamera(), 0);
    photo->SetImageSize(120, 80);
    CameraStation* station = p.GetCameraLayout()->CreateCameraStation(p.GetCamera());
    station->SetCamera(p.GetCamera());
    photo->SetCameraStation(station, 1);
    station->SetPhotograph(photo);
    // This comes last because an addition is what makes an open pane update. Without its station
    // by then, the photograph would be passed over until the next addition.
    p.GetPhotoCollection()->AddPhotograph(photo);
    return photo;
  }
  // With no station the photograph stays out of a pane with default settings, though it still
  // takes a number in the collection.
  Photograph* AddWithoutStation(const char* name) {
    auto* photo = new Photograph(dir.file(name).c_str());
    project->GetPhotoCollection()->AddPhotograph(photo);
    return photo;
  }

  ScopedPreferences settings;
  TempDir dir;
  std::unique_ptr<Project> project;
};

TEST_F(PhotoSelectorTest, PaneShowsPhotographsWithStationsAndFiles) {
  AddWithStation("a.bmp");
  AddWithoutStation("b.bmp");
  AddWithStation("missing.bmp");
  AddWithStation("c.bmp");
  CountingSelector selector;
  // There is no pane until a project is set.
  EXPECT_EQ(selector.GetThumbGroup(), nullptr);
  EXPECT_FALSE(selector.isVisible());
  selector.SetProject(project.get());
  ThumbGroup* group = selector.GetThumbGroup();
  ASSERT_NE(group, nullptr);
  // A missing file does not keep a photograph out of the pane; the lack of a station does.
  EXPECT_EQ(Names(*group), (std::vector<std::string>{dir.file("a.bmp"), dir.file("missing.bmp"), dir.file("c.bmp")}));
  // b.bmp was added second and holds number 2 without being shown, so the pane goes from 1 to 3.
  EXPECT_EQ(Numbers(*group), (std::vector<int>{1, 3, 4}));
  // Setting the project builds the pane but does not show the dialog.
  EXPECT_FALSE(selector.isVisible());
  // The pane sits where the placeholder was, which is hidden.
  QWidget* placeholder = selector.Item(PhotoSelector::kPanePlaceholder);
  EXPECT_EQ(group->geometry(), placeholder->geometry());
  EXPECT_TRUE(placeholder->isHidden());

  CountingSelector everything;
  // The setting is made before SetProject so that it already holds when the pane is built.
  everything.SetStationsOnly(0);
  everything.SetProject(project.get());
  EXPECT_EQ(Numbers(*everything.GetThumbGroup()), (std::vector<int>{1, 2, 3, 4}));
}

// A missing photograph has the same placeholder when the pane is built as when it is
// updated, and no message either time.
TEST_F(PhotoSelectorTest, MissingPhotographIsAPlaceholderFromTheStart) {
  AddWithStation("a.bmp");
  AddWithStation("missing.bmp");
  // The recorder exists before SetProject, so messages from building the pane would be counted
  // too.
  RecordingUserInterface ui;
  CountingSelector selector;
  selector.SetProject(project.get());
  ThumbGroup* group = selector.GetThumbGroup();
  ASSERT_EQ(Numbers(*group), (std::vector<int>{1, 2}));
  ImageButton* placeholder = group->GetThumbnails()[1];
  EXPECT_EQ(placeholder->IsPlaceholder(), 1);
  EXPECT_EQ(placeholder->GetFileName(), dir.file("missing.bmp").c_str());
  AddWithStation("b.bmp");
  EXPECT_EQ(Numbers(*group), (std::vector<int>{1, 2, 3}));
  // The same pointer shows that the update kept the placeholder button and did not make a new one.
  EXPECT_EQ(group->GetThumbnails()[1], placeholder);
  // This missing file goes through the update, while missing.bmp went through the first build.
  AddWithStation("gone.bmp");
  ASSERT_EQ(group->GetThumbnails().size(), 4u);
  EXPECT_EQ(group->GetThumbnails()[3]->IsPlaceholder(), 1);
  EXPECT_TRUE(ui.MessageTexts().empty());
}

// A photograph whose header claims far more than its data holds cannot be reduced: it gets
// a placeholder and a message, not a thumbnail at the claimed size.
TEST_F(PhotoSelectorTest, PhotographClaimingMoreThanItsDataGetsAPlaceholder) {
  std::string path = dir.file("claims.bmp");
  ASSERT_TRUE(calib3::test::WriteGridPhoto(path));
  {
    // The inner block closes the stream, so the changed header is on disk before the selector
    // reads the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::int32_t size[2] = {8000, 6000};
    // A BMP header holds width and height as two consecutive 32-bit integers starting at byte 18.
    f.seekp(18);
    f.write(reinterpret_cast<const char*>(size), sizeof size);
  }
  AddWithStation("a.bmp");
  AddWithStation("claims.bmp");
  RecordingUserInterface ui;
  CountingSelector selector;
  selector.SetProject(project.get());
  ThumbGroup* group = selector.GetThumbGroup();
  ASSERT_EQ(Numbers(*group), (std::vector<int>{1, 2}));
  ImageButton* button = group->GetThumbnails()[1];
  EXPECT_EQ(button->IsPlaceholder(), 1);
  // The button keeps the placeholder's size plus 4 in each direction, so the claimed 8000 by 6000
  // has no influence on it.
  EXPECT_EQ(button->size(), QSize(ImageButton::kPlaceholderWidth + 4, ImageButton::kPlaceholderHeight + 4));
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("Cannot open claims.bmp."), std::string::npos);
}

TEST_F(PhotoSelectorTest, PaneFollowsAdditionsAndRemovals) {
  Photograph* a = AddWithStation("a.bmp");
  Photograph* b = AddWithStation("b.bmp");
  Photograph* late = AddWithoutStation("c.bmp");
  CountingSelector selector;
  selector.SetProject(project.get());
  ThumbGroup* group = selector.GetThumbGroup();
  const std::vector<ImageButton*> before = group->GetThumbnails();
  ASSERT_EQ(before.size(), 2u);

  // The photograph without a station shows once it has one, at the next addition.
  late->SetCameraStation(b->GetCameraStation(), 0);
  // Receiving a station does not update the pane by itself: the count stays at 2 until d.bmp is
  // added.
  EXPECT_EQ(group->GetThumbnails().size(), 2u);
  AddWithStation("d.bmp");
  // c.bmp lands before d.bmp although both appear in the same update, because the pane follows the
  // order of the collection.
  EXPECT_EQ(Names(*group), (std::vector<std::string>{dir.file("a.bmp"), dir.file("b.bmp"), dir.file("c.bmp"),
                                                     dir.file("d.bmp")}));
  EXPECT_EQ(group->GetThumbnails()[0], before[0]);
  EXPECT_EQ(group->GetThumbnails()[1], before[1]);
  EXPECT_EQ(group->GetSelected().size(), 0u);

  // A QPointer turns null when its object is destroyed, so this checks that the button is really
  // deleted and not just dropped from the list.
  QPointer<ImageButton> removed(before[0]);
  ImageButton* kept = before[1];
  project->GetPhotoCollection()->RemovePhotograph(a);
  EXPECT_FALSE(removed);
  EXPECT_EQ(group->GetThumbnails()[0], kept);
  // Removing number 1 does not renumber the others.
  EXPECT_EQ(Numbers(*group), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(selector.GetThumbGroup(), group);
}

TEST_F(PhotoSelectorTest, UnreadablePhotographGetsAPlaceholder) {
  ASSERT_TRUE(calib3::test::WriteBrokenPhoto(dir.file("broken.jpg")));
  AddWithStation("broken.jpg");
  AddWithStation("a.bmp");
  RecordingUserInterface ui;
  CountingSelector selector;
  selector.SetProject(project.get());
  // Unlike a missing file, a file that exists but cannot be read is reported, once, while the pane
  // is built.
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("Cannot open broken.jpg."), std::string::npos);
  ThumbGroup* group = selector.GetThumbGroup();
  EXPECT_EQ(Numbers(*group), (std::vector<int>{1, 2}));
  EXPECT_EQ(group->GetThumbnails()[0]->IsPlaceholder(), 1);
  EXPECT_EQ(group->GetThumbnails()[1]->IsPlaceholder(), 0);
  // Later changes keep it without asking again.
  AddWithStation("b.bmp");
  EXPECT_EQ(Numbers(*group), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
}

// One unreadable photograph added to an open pane gets a placeholder; the pane goes on
// following the project, and the photograph is reported once.
TEST_F(PhotoSelectorTest, UnreadablePhotographAddedLaterDoesNotStopThePane) {
  AddWithStation("a.bmp");
  CountingSelector selector;
  selector.SetProject(project.get());
  // Created after SetProject, so it covers just the later additions.
  RecordingUserInterface ui;
  ASSERT_TRUE(calib3::test::WriteBrokenPhoto(dir.file("broken.jpg")));
  AddWithStation("broken.jpg");
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find("broken.jpg"), std::string::npos);
  ThumbGroup* group = selector.GetThumbGroup();
  EXPECT_EQ(Numbers(*group), (std::vector<int>{1, 2}));
  ImageButton* placeholder = group->GetThumbnails()[1];
  EXPECT_EQ(placeholder->IsPlaceholder(), 1);
  EXPECT_EQ(placeholder->size(),
            QSize(ImageButton::kPlaceholderWidth + 4, ImageButton::kPlaceholderHeight + 4));
  AddWithStation("b.bmp");
  AddWithStation("c.bmp");
  EXPECT_EQ(Names(*group), (std::vector<std::string>{dir.file("a.bmp"), dir.file("broken.jpg"), dir.file("b.bmp"),
                                                     dir.file("c.bmp")}));
  // Two further additions leave the placeholder button in place, and the message count below shows
  // that the broken file was not reported again.
  EXPECT_EQ(group->GetThumbnails()[1], placeholder);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_EQ(ui.waitDepth, 0);
}

TEST_F(PhotoSelectorTest, DoubleClickWithoutShiftOpens) {
  AddWithStation("a.bmp");
  AddWithStation("b.bmp");
  CountingSelector selector;
  selector.SetProject(project.get());
  selector.show();
  ImageButton* second = selector.GetThumbGroup()->GetThumbnails()[1];
  // A single click selects the thumbnail and opens nothing.
  QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(selector.opened, 0);
  EXPECT_EQ(selector.GetThumbGroup()->GetFirstSelected(), second);
  // With Shift held the double click must not open; the same click without it then brings the
  // count to exactly 1.
  QTest::mouseDClick(second, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  EXPECT_EQ(selector.opened, 0);
  QTest::mouseDClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(selector.opened, 1);
  // The selector has already taken the double click from the button, so none is left to be handled
  // twice.
  EXPECT_EQ(second->TakeDoubleClick(), 0);
}

TEST_F(PhotoSelectorTest, ClosingHidesAndKeepsThePane) {
  AddWithStation("a.bmp");
  CountingSelector selector;
  selector.SetProject(project.get());
  selector.show();
  ThumbGroup* group = selector.GetThumbGroup();
  ImageButton* button = group->GetThumbnails()[0];
  // Closing must hide the dialog and leave group and buttons alive, which the pointer comparisons
  // after the next show() confirm.
  EXPECT_TRUE(selector.close());
  EXPECT_FALSE(selector.isVisible());
  selector.show();
  EXPECT_EQ(selector.GetThumbGroup(), group);
  EXPECT_EQ(group->GetThumbnails()[0], button);
  // Escape closes the same way.
  QTest::keyClick(&selector, Qt::Key_Escape);
  EXPECT_FALSE(selector.isVisible());
  EXPECT_EQ(selector.GetThumbGroup(), group);
}

TEST_F(PhotoSelectorTest, AnotherProjectRebuildsThePane) {
  AddWithStation("a.bmp");
  CountingSelector selector;
  selector.SetProject(project.get());
  // This becomes null once the first project's group is destroyed, which SetProject with another
  // project has to do.
  QPointer<ThumbGroup> first(selector.GetThumbGroup());
  std::unique_ptr<Project> other(ProjectOn(new Camera));
  AddWithStation(*other, dir.file("b.bmp"));
  AddWithStation(*other, dir.file("c.bmp"));
  selector.SetProject(other.get());
  EXPECT_FALSE(first);
  EXPECT_EQ(Names(*selector.GetThumbGroup()), (std::vector<std::string>{dir.file("b.bmp"), dir.file("c.bmp")}));
  // The old project no longer reaches the dialog.
  AddWithStation("d.bmp");
  // Still 2: the addition to the first project must not show up in a pane that now belongs to the
  // other one.
  EXPECT_EQ(selector.GetThumbGroup()->GetThumbnails().size(), 2u);
}

}  // namespace
