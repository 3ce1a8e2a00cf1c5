#include "Calib/solve/CalibrationDriver.h"

#include <memory>
#include <new>
#include <set>
#include <string>

#include "Calib/detect/CalibMark.h"
#include "Calib/detect/KeptPixels.h"
#include "Calib/solve/CalibrateStages.h"
#include "Calib/solve/Calibrate.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Calib/solve/Remeasure.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "platform/ui/UserInterface.h"

namespace calib3 {
namespace {

constexpr int kNeedPhotosMessage = 445;
constexpr int kAutoMarkStoppedMessage = 417;
constexpr int kAutoMarkFailedMessage = 418;
constexpr int kStopAutoMarkQuestion = 4341;
constexpr int kStopSolveQuestion = 4342;
constexpr int kStopRemeasureQuestion = 4343;

// Asks, while it lives, a quit question that says what a stop keeps at that moment.
class QuitQuestion {
 public:
  explicit QuitQuestion(int textId) : monitor(ProgressMonitor::Current()) {
    if (monitor) {
      before = monitor->GetQuitQuestion();
      monitor->SetQuitQuestion(textId);
    }
  }
  ~QuitQuestion() {
    if (monitor) monitor->SetQuitQuestion(before);
  }
  QuitQuestion(const QuitQuestion&) = delete;
  QuitQuestion& operator=(const QuitQuestion&) = delete;

 private:
  ProgressMonitor* monitor;
  int before = 0;
};
constexpr int kProcessingFailedMessage = 414;
constexpr int kProcessingFailedWhyMessage = 4340;
constexpr int kCalibratedMessage = 431;
constexpr int kAutoMarkMathMessage = 462;
constexpr int kRemeasuredMessage = 4300;
constexpr int kRemeasureStoppedMessage = 4301;
constexpr int kSolveStoppedMessage = 4344;

void ShowNeedPhotos() { WarnUser(kNeedPhotosMessage, MinimumCalibrationImages()); }

// saved: done, and the project saved after the stage.
enum class Stage1Outcome { done, saved, stop, failed };

// Photographs with at least one ordinary mark and a station, in project order.
std::vector<Photograph*> MarkedPhotographs(Project& project) {
  std::vector<Photograph*> photos;
  ChangableCollection* list = project.GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < list->count(); ++i) {
    auto* photo = static_cast<Photograph*>(list->idAt(i));
    ChangableCollection* marks = photo->GetMarkedPoints();
    if (marks && marks->count() > 0 && photo->GetCameraStation()) photos.push_back(photo);
  }
  return photos;
}

// leftOut gets the photographs that the auto-marker could not read.
Stage1Outcome Stage1(CalibrationHost& host, std::set<std::string>& leftOut, KeptPixels* kept) {
  try {
    Project* project = host.GetProject();
    // Photographs still missing after the search are left out; too few others stop here.
    if (!CheckCalibrationPhotos(*project, 1) ||
        (!host.FindMissingImages() && !EnoughPhotosLeft(*project, MissingPhotoFiles(*project)))) {
      ShowNeedPhotos();
      return Stage1Outcome::stop;
    }
    if (!host.SaveProject()) return Stage1Outcome::stop;
    host.SelectItemsMode();
    host.FindMissingImages();
    // A photograph still missing gets no window; the auto-marker names it.
    std::vector<Photograph*> shown = MarkedPhotographs(*project);
    const std::set<std::string> missing = MissingPhotoFiles(*project);
    std::erase_if(shown, [&](Photograph* p) { return missing.count(p->GetFileName().str()) > 0; });
    host.ShowPhotographs(shown);
    QuitQuestion question(kStopAutoMarkQuestion);
    if (!AutoMarkPoints(*project, host.GetCalibView(), &leftOut, kept)) {
      // Nothing is saved: the marks dropped before the auto-marker come back, and the
      // project is as the save before the stage left it.
      if (ChangeAgent* agent = project->GetChangeAgent()) {
        agent->UndoAllChanges();
        agent->CommitChanges();
      }
      return Stage1Outcome::failed;
    }
    // The marks found are saved as well (a failed save has shown its own messages).
    return host.SaveProject() ? Stage1Outcome::saved : Stage1Outcome::done;
  } catch (const MathException& e) {
    WarnUser(kAutoMarkMathMessage, LoadText(MathErrorStringId(e.GetKind())).c_str());
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const std::exception&) {
    // A cancel in the progress dialog among them.
    WarnUser(kAutoMarkStoppedMessage);
  }
  return Stage1Outcome::failed;
}

// A stop the user asked for during the solve: nothing changed, and no failure.
void ShowSolveStopped(CalibrationHost& host) {
  CurrentUserInterface().ShowMessage(UiIcon::information, host.GetAppName(), LoadText(kSolveStoppedMessage),
                                     host.GetWindow());
}

// Stage 2 proper, with the re-measurement rounds unless the setting turns them off: 1
// when the solved project was installed; warning gets what the photographs left poorly
// determined (empty when nothing).
int CalibrateCamera(CalibrationHost& host, const std::set<std::string>& leftOut, RemeasureOutcome& remeasured,
                    std::string& warning, CalibrationResults& results, KeptPixels* kept) {
  Project* project = host.GetProject();
  CALIB3_ASSERT_TEXT(project, "openProject");
  host.CloseAllPhotographs();
  ChangeAgent* agent = project->GetChangeAgent();
  if (agent) agent->CommitChanges();
  // Nothing of the processing can be undone.
  project->SetChangeAgent(nullptr);
  // A failed run keeps the project: it gets its agent back, so later changes are
  // recorded and the prepared control points count as a change.
  auto reattach = [&] {
    project->SetChangeAgent(agent);
    if (agent) agent->SetModified();
  };
  std::unique_ptr<Project> solved;
  std::string why;
  bool stopped = false;
  try {
    host.PrepareControlPoints();
    // The Total Error graph shows this calibration alone.
    if (ProgressMonitor* monitor = ProgressMonitor::Current()) monitor->ClearBarGraph();
    auto processing = std::make_unique<Calibrate>(project);
    processing->LeaveOut(leftOut);
    {
      QuitQuestion question(kStopSolveQuestion);
      if (processing->Run()) solved.reset(static_cast<Project*>(processing->GetResult()));
      else {
        why = processing->GetSolution().failure;
        stopped = processing->GetSolution().stopped;
      }
    }
    if (solved && RemeasureEnabled()) {
      QuitQuestion question(kStopRemeasureQuestion);
      remeasured = RemeasureAndSolve(*project, processing, solved, kept);
    }
    if (solved) {
      warning = processing->GetWarning();
      results = CalibrationResults::From(*processing, *solved);
    }
  } catch (...) {
    reattach();
    throw;
  }
  if (!solved) {
    reattach();
    // A stop the user asked for is no failure; otherwise the solver's reason, where it gave one.
    if (stopped)
      ShowSolveStopped(host);
    else if (why.empty())
      WarnUser(kProcessingFailedMessage);
    else
      WarnUser(kProcessingFailedWhyMessage, why.c_str());
    return 0;
  }
  host.InstallSolvedProject(solved.release());
  return 1;
}

std::string CalibratedText(const RemeasureOutcome& remeasured) {
  if (remeasured.stopped) return FormatTextId(kRemeasureStoppedMessage, remeasured.rounds);
  if (remeasured.rounds > 0) return FormatTextId(kRemeasuredMessage, remeasured.rounds);
  return LoadText(kCalibratedMessage);
}

// justSaved: stage 1 has saved the project just now, so it is not saved again before.
// leftOut: photographs that stage 1 could not read.
int Stage2(CalibrationHost& host, bool justSaved, const std::set<std::string>& leftOut, KeptPixels* kept) {
  try {
    Project* project = host.GetProject();
    if (!CheckCalibrationPhotos(*project, 1) || (!leftOut.empty() && !EnoughPhotosLeft(*project, leftOut))) {
      ShowNeedPhotos();
      return 0;
    }
    if (!justSaved && !host.SaveProject()) return 0;
    host.SelectItemsMode();
    RemeasureOutcome remeasured;
    std::string warning;
    CalibrationResults results;
    if (!CalibrateCamera(host, leftOut, remeasured, warning, results, kept)) return 0;
    // The solved project goes to the project's file (a failed save has shown its own
    // messages; the solved project stays open, modified).
    host.SaveProject();
    CurrentUserInterface().ShowMessage(UiIcon::information, host.GetAppName(), CalibratedText(remeasured),
                                       host.GetWindow());
    if (!warning.empty())
      CurrentUserInterface().ShowMessage(UiIcon::warning, host.GetAppName(), warning, host.GetWindow());
    host.ShowResults(results);
    return 1;
  } catch (const MathException& e) {
    // A solution that is not finite is never written into the camera.
    ShowMathError(e.GetKind());
  } catch (const UserTerminatedException&) {
    ShowSolveStopped(host);
  } catch (const std::exception&) {
    WarnUser(kProcessingFailedMessage);
  }
  return 0;
}

}  // namespace

int AutoMarkPoints(Project& project, CalibView* view, std::set<std::string>* unreadable, KeptPixels* kept) {
  KeepControlMarksFirst(project);
  DropOtherMarks(project);
  CalibMark marker(&project);
  marker.SetKeptPixels(kept);
  const int ok = marker.Run(view);
  if (unreadable)
    for (const auto& [photo, fault] : marker.GetUnreadable()) unreadable->insert(photo->GetFileName().str());
  if (!ok) WarnUser(kAutoMarkFailedMessage);
  return ok;
}

int RunCalibrationStages(CalibrationHost& host, int stages) {
  int solved = 0;
  try {
    CALIB3_ASSERT_TEXT(host.GetProject(), "openProject");
    bool stage2 = stages == 2 || stages == 3;
    bool saved = false;
    std::set<std::string> leftOut;
    // What stage 1 reads of the photographs serves the re-measurement after stage 2.
    const std::unique_ptr<KeptPixels> kept = stage2 && RemeasureEnabled() ? NewKeptPixels() : nullptr;
    if (stages == 1 || stages == 3) {
      const Stage1Outcome outcome = Stage1(host, leftOut, kept.get());
      if (outcome == Stage1Outcome::stop) {
        host.RefreshCommands();
        return 0;
      }
      if (outcome == Stage1Outcome::failed) stage2 = false;
      saved = outcome == Stage1Outcome::saved;
    }
    if (stage2) solved = Stage2(host, saved, leftOut, kept.get());
    host.RefreshCommands();
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
  }
  return solved;
}

int RunCalibrate(CalibrationHost& host) {
  int stages = 0;
  try {
    CALIB3_ASSERT_TEXT(host.GetProject(), "openProject");
    // A fiducial marked on the wrong fiducial, or off it, is named before anything runs.
    std::string misfits;
    for (const std::string& warning : FiducialFitWarnings(*host.GetProject()))
      misfits += (misfits.empty() ? "" : "\n") + warning;
    if (!misfits.empty())
      CurrentUserInterface().ShowMessage(UiIcon::warning, host.GetAppName(), misfits, host.GetWindow());
    stages = CalibrateStages::Choose(host.GetWindow());
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
    return 0;
  } catch (const Exception&) {
    return 0;
  }
  if (stages == 0) return 0;
  return RunCalibrationStages(host, stages);
}

}  // namespace calib3
