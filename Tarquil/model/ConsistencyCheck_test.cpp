/*
 * Tests the check and repair of whole projects through the log file, the recorded dialogs and the
 * state of the project afterwards. Checked supplies a project whose log goes to a temporary
 * directory; a test damages the project, scripts the answer to the question, runs checkAndRepair()
 * and counts lines in the log. The later tests call CheckConsistency() directly through Check() to
 * look at one message at a time. The answer has to be scripted before the run, since the question
 * is asked in the middle of it.
 */
#include "Tarquil/model/ConsistencyCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/EpipolarPoint.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/SurfacePoint.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "platform/classlib/VArchiver.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// A project with a camera and one photograph, and a log directory of its own.
struct Checked {
  // Members are destroyed in reverse order, so the project goes first, while the recorder, the
  // directory and the settings are still there.
  ScopedPreferences settings;
  TempDir logDir;
  RecordingUserInterface ui;
  std::unique_ptr<Project> project = std::make_unique<Project>();
  Checked() {
    // Must be set before a check runs, because the log directory is looked up in the settings when
    // the log is written.
    settings->WriteString("path", logDir.path().c_str(), "General");
    auto* camera = new Camera;
    project->SetCamera(camera);
  }
  std::string Log() const {
    std::ifstream in(logDir.file("checklog.txt"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Counts occurrences in the whole log, not lines. A log that does not exist reads as empty and
  // gives 0.
  int Count(const std::string& text) const {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // A plain object point without marks: a problem that a repair removes.
  void AddLonePoint() {
    auto* point = new ObjectPoint(project->GetObjectPointCollection(), project->NewPointId(), nullptr);
    project->GetObjectPointCollection()->add(point);
  }
};

TEST(ConsistencyCheck, SoundProjectAsksNothingAndLogsNothing) {
  Checked c;
  ConsistencyCheck check(nullptr, c.project.get());
  VOrdCollect msgs;
  // Run directly first, so that a failure prints the first message instead of just a wrong result.
  EXPECT_EQ(c.project->CheckConsistency(&msgs, 0), 1) << (msgs.count() > 0 ? static_cast<VString*>(msgs.idAt(0))->c_str() : "");
  for (int i = 0; i < msgs.count(); ++i) delete msgs.idAt(i);
  EXPECT_EQ(check.checkAndRepair(), 1);
  EXPECT_TRUE(c.ui.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(c.logDir.file("checklog.txt")));
}

// No and cancel log the same single check and leave the point in place; they differ only in the
// result, 1 against 0. Yes adds two repair blocks, as the second attempt runs even when the first
// has removed the point.
TEST(ConsistencyCheck, AnswersDecideWhatIsLoggedAndRepaired) {
  struct Case {
    UiAnswer answer;
    int result;
    int checkBlocks;
    int repairBlocks;
    int pointsLeft;
  } cases[] = {{UiAnswer::no, 1, 1, 0, 1}, {UiAnswer::cancel, 0, 1, 0, 1}, {UiAnswer::yes, 1, 1, 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.answer));
    Checked c;
    c.AddLonePoint();
    c.ui.ScriptAnswer(k.answer);
    ConsistencyCheck check(nullptr, c.project.get());
    EXPECT_EQ(check.checkAndRepair(), k.result);
    EXPECT_EQ(c.Count(">> Checking consistency of <"), k.checkBlocks);
    EXPECT_EQ(c.Count(">> Attempting repair #"), k.repairBlocks);
    EXPECT_EQ(c.Count("Check was not completely successful."), 1);
    EXPECT_EQ(c.Count("e 3D Point 1 has no Marked Points."), 1);
    EXPECT_EQ(c.project->GetObjectPointCollection()->count(), k.pointsLeft);
    ASSERT_EQ(c.ui.Count(RecordingUserInterface::Kind::yesNoCancel), 1);
    EXPECT_NE(c.ui.calls[0].text.find(ConsistencyCheck::LogName()), std::string::npos);
    if (k.answer == UiAnswer::yes) {
      ASSERT_EQ(c.ui.MessageTexts().size(), 1u);
      // One repair in total: the first attempt removes the point and the second finds nothing left
      // to do.
      EXPECT_EQ(c.ui.MessageTexts()[0].rfind("1 repairs have been made. The project", 0), 0u);
    }
  }
}

TEST(ConsistencyCheck, MissingLayoutCannotBeRepaired) {
  Checked c;
  c.project->SetCameraLayout(nullptr);
  c.ui.ScriptAnswer(UiAnswer::yes);
  ConsistencyCheck check(nullptr, c.project.get());
  EXPECT_EQ(check.checkAndRepair(), 1);
  // The line appears once in the check pass and four times in each of the two repair attempts, 1 +
  // 2 * 4 = 9.
  EXPECT_EQ(c.Count("e Camera Layout is missing - unable to repair"), 1 + 2 * 4);
  ASSERT_EQ(c.ui.MessageTexts().size(), 1u);
  EXPECT_NE(c.ui.MessageTexts()[0].find("errors still remain"), std::string::npos);
}

TEST(ConsistencyCheck, CheckPassDeletesNothingAndOtherProjectsAreLeftAlone) {
  Checked c;
  Project other;
  // The damage is put into a second project that lives at the same time. A check that looked at
  // all live objects instead of those of its own project would report it and ask the user.
  auto* stray = new ObjectPoint(other.GetObjectPointCollection(), 5, nullptr);  // no marks: a problem there
  other.GetObjectPointCollection()->add(stray);
  auto* photo = new Photograph(VString("a.jpg"));
  other.GetPhotoCollection()->AddPhotograph(photo);
  auto* orphan = new MarkedPoint(Point2DRandom(RandomVariable(1), RandomVariable(2)), nullptr, 0);
  photo->AddMarkedPoint(orphan);  // no object point: a problem there
  c.ui.ScriptAnswer(UiAnswer::yes);
  ConsistencyCheck check(nullptr, c.project.get());
  EXPECT_EQ(check.checkAndRepair(), 1);  // sound here
  EXPECT_TRUE(c.ui.calls.empty());
  EXPECT_TRUE(ObjectPoint::IsLive(stray));
  EXPECT_EQ(c.project->GetObjectPointCollection()->count(), 0);
  EXPECT_EQ(photo->GetMarkedPoints()->count(), 1);

  VOrdCollect msgs;
  // Now the damaged project itself is checked with repair 0. The result is 0, but the point and
  // the mark must still be there.
  EXPECT_EQ(other.CheckConsistency(&msgs, 0), 0);
  for (int i = 0; i < msgs.count(); ++i) delete msgs.idAt(i);
  EXPECT_EQ(other.GetObjectPointCollection()->count(), 1);  // reported, not removed
  EXPECT_EQ(photo->GetMarkedPoints()->count(), 1);
}

// The lone object point makes sure that a repair really runs. Epipolar and surface points without
// marks must neither be deleted by it nor be moved into the object point collection, so the very
// same pointers are expected afterwards.
TEST(ConsistencyCheck, RepairLeavesEpipolarAndSurfacePointsInTheirCollections) {
  Checked c;
  c.AddLonePoint();
  ChangableCollection* epipolar = c.project->GetEpipolarPointCollection();
  ChangableCollection* surface = c.project->GetSurfacePointCollection();
  auto* e = new EpipolarPoint(epipolar, c.project->NewPointId(), nullptr);
  epipolar->add(e);
  auto* s = new SurfacePoint(surface, c.project->NewPointId(), nullptr);
  surface->add(s);
  c.ui.ScriptAnswer(UiAnswer::yes);
  ConsistencyCheck check(nullptr, c.project.get());
  EXPECT_EQ(check.checkAndRepair(), 1);
  EXPECT_EQ(c.project->GetObjectPointCollection()->count(), 0);
  ASSERT_EQ(epipolar->count(), 1);
  ASSERT_EQ(surface->count(), 1);
  EXPECT_EQ(epipolar->idAt(0), e);
  EXPECT_EQ(surface->idAt(0), s);
  EXPECT_EQ(c.Count("3D Point Collection has been rebuilt"), 0);
}

// Marks the repair must delete: the mark leaves its photograph and is deleted once.
TEST(ConsistencyCheck, RepairDeletesAnOrphanMarkOnce) {
  // The two kinds of mark live in different collections of the photograph and have their own
  // messages, so the same course is run for each.
  for (const bool fiducialMark : {false, true}) {
    SCOPED_TRACE(fiducialMark);
    Checked c;
    Camera* camera = c.project->GetCamera();
    auto* photo = new Photograph(VString("film.jpg"));
    c.project->GetPhotoCollection()->AddPhotograph(photo);
    photo->SetCamera(camera, 0);
    FiducialPoint* fiducialPoint = nullptr;
    MarkedPoint* markedPoint = nullptr;
    if (fiducialMark) {
      // A film camera with a fiducial, and a mark that is tied to none.
      camera->AddFiducial(new Fiducial);
      camera->SetHasFiducials(1);
      auto* f = new FiducialPoint(Point2DRandom(RandomVariable(1), RandomVariable(2)), nullptr, nullptr);
      photo->AddFiducialPoint(f, 1);
      fiducialPoint = f;
    } else {
      auto* m = new MarkedPoint(Point2DRandom(RandomVariable(1), RandomVariable(2)), nullptr, 0);
      photo->AddMarkedPoint(m);
      markedPoint = m;
    }
    c.ui.ScriptAnswer(UiAnswer::yes);
    ConsistencyCheck check(nullptr, c.project.get());
    EXPECT_EQ(check.checkAndRepair(), 1);
    const char* repaired = fiducialMark ? "r Fiducial Mark does not have an associated Fiducial - will"
                                        : "r Marked Point does not have an associated 3D Point - will";
    // A count of 1 over both attempts shows that the first one finished the job; a mark left
    // behind would be reported again by the second.
    EXPECT_EQ(c.Count(repaired), 1) << c.Log();
    if (fiducialMark) {
      // The pointer is used for nothing but IsLive(), as the mark it names should be deleted by
      // now.
      EXPECT_FALSE(FiducialPoint::IsLive(fiducialPoint));
      EXPECT_EQ(photo->GetNumberOfFiducialMarks(), 0);
    } else {
      EXPECT_FALSE(MarkedPoint::IsLive(markedPoint));
      EXPECT_EQ(photo->GetMarkedPoints()->count(), 0);
    }
  }
}

// A surface point that two surface marks name, on two photographs or on one: the point
// lists the second only, as it takes one mark.
std::unique_ptr<Project> TwoSurfaceMarks(bool onePhotograph) {
  auto project = std::make_unique<Project>();
  auto* camera = new Camera;
  project->SetCamera(camera);
  Photograph* photos[2];
  for (int i = 0; i < 2; ++i) {
    photos[i] = new Photograph(VString(i ? "b.jpg" : "a.jpg"));
    project->GetPhotoCollection()->AddPhotograph(photos[i]);
    photos[i]->SetCamera(camera, 0);
  }
  ChangableCollection* points = project->GetSurfacePointCollection();
  auto* point = new SurfacePoint(points, project->NewPointId(), nullptr);
  points->add(point);
  for (int i = 0; i < 2; ++i) {
    // The marks differ in x, 10 for the first and 11 for the second, which lets the test tell
    // later which one was kept.
    auto* mark =
        new MarkedPoint(Point2DRandom(RandomVariable(10.0 + i), RandomVariable(20)), nullptr, MarkedPoint::SurfaceMark);
    photos[onePhotograph ? 0 : i]->AddSurfaceMark(mark);
    // Emptied behind the point's back, so that the first mark stays where it is.
    point->GetMarkedPoints()->reset();
    mark->SetObjectPoint(point);
  }
  return project;
}

// Collects marks by photograph and then by place in the list. The pointers hold until a repair
// deletes marks, so it has to be called again after one.
std::vector<MarkedPoint*> SurfaceMarks(const Project& project) {
  std::vector<MarkedPoint*> all;
  VOrdCollect* photos = const_cast<Project&>(project).GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    ChangableCollection* marks = static_cast<Photograph*>(photos->idAt(i))->GetSurfaceMarks();
    for (int k = 0; k < marks->count(); ++k) all.push_back(static_cast<MarkedPoint*>(marks->idAt(k)));
  }
  return all;
}

// Runs one check or repair and answers its result and how many of its lines are the
// message of id.
std::pair<int, int> Check(Project& project, int repair, int id) {
  VOrdCollect msgs;
  const int result = project.CheckConsistency(&msgs, repair);
  // Compares complete lines with the text of the message, so this suits messages that have no
  // values filled in.
  const std::string text = VString::fromId(id).gets();
  int n = 0;
  for (int i = 0; i < msgs.count(); ++i) {
    if (static_cast<VString*>(msgs.idAt(i))->c_str() == text) ++n;
    delete msgs.idAt(i);
  }
  return {result, n};
}

// The reader links every mark of a surface point and deletes none; the check reports the
// one too many and the repair deletes it, keeping the point's last mark.
TEST(ConsistencyCheck, ASurfacePointNamedByTwoMarksKeepsOneAfterTheRepair) {
  for (const bool onePhotograph : {false, true}) {
    for (const bool readBack : {false, true}) {
      SCOPED_TRACE(std::string(onePhotograph ? "one photograph" : "two photographs") + (readBack ? ", read" : ""));
      std::unique_ptr<Project> project = TwoSurfaceMarks(onePhotograph);
      if (readBack) {
        VArchiver a(VString(), 1);
        ASSERT_TRUE(a.putObject(project.get(), 0));
        a.rewind();
        // The new project is read completely before reset() deletes the old one, so both exist for
        // a moment.
        project.reset(a.getObjectAs<Project>());
        ASSERT_TRUE(project);
      }
      ASSERT_EQ(project->GetSurfacePointCollection()->count(), 1);
      auto* point = static_cast<SurfacePoint*>(project->GetSurfacePointCollection()->idAt(0));
      std::vector<MarkedPoint*> marks = SurfaceMarks(*project);
      ASSERT_EQ(marks.size(), 2u);
      for (MarkedPoint* m : marks) {
        // Both marks name the point, although the point itself lists just one. The link has to be
        // checked from the side of the marks to see the surplus.
        EXPECT_EQ(m->GetObjectPoint(), point);
        EXPECT_NE(m->GetPhotograph(), nullptr);
      }
      // The check fails and reports the surplus once. The repair then logs its own message once,
      // and the last check has to pass with no such line.
      EXPECT_EQ(Check(*project, 0, 846), std::make_pair(0, 1));
      EXPECT_EQ(Check(*project, 1, 847).second, 1);
      marks = SurfaceMarks(*project);
      ASSERT_EQ(marks.size(), 1u);
      // An x of 11 identifies the second mark, the one that the point listed.
      EXPECT_DOUBLE_EQ(marks[0]->GetPosition().x().Value(), 11.0);
      EXPECT_EQ(marks[0]->GetObjectPoint(), point);
      ASSERT_EQ(point->GetMarkedPoints()->count(), 1);
      EXPECT_EQ(point->GetMarkedPoints()->idAt(0), marks[0]);
      EXPECT_EQ(Check(*project, 0, 846), std::make_pair(1, 0));
    }
  }
}

}  // namespace
