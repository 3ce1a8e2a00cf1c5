// The stage-1 chain's algorithm objects: their class records and results, the steps of
// one extraction, and the worker threads of a target search.
#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Calib/detect/Bucketize.h"
#include "Calib/detect/BurnsLine.h"
#include "Calib/detect/CalibMark.h"
#include "Calib/detect/ChainResult.h"
#include "Calib/detect/GreyImage.h"
#include "Calib/detect/ImageBlur.h"
#include "Calib/detect/ImageGradient.h"
#include "Calib/detect/Label.h"
#include "Calib/detect/SubPixelTarget.h"
#include "Calib/detect/TargetSearch.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/ProgressMonitor.h"
#include "platform/classlib/VClassRecord.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/FakeProgressBackend.h"
#include "tests/support/GridPhotoRenderer.h"

namespace {

using namespace calib3::test;

// One vertical edge between columns 19 and 20, so a line extraction is expected to give exactly
// one segment.
GreyImage StepEdge() {
  GreyImage im(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 20; x < 40; ++x) im.Set(x, y, 200);
  return im;
}

// Jobs for a sample of the targets of a rendered photograph, boxes inside the image.
struct TargetJobs {
  // Kept next to the grey image because the tests compare measured centres with the true positions
  // stored in it.
  RenderedPhoto photo;
  GreyImage image{0, 0};
  std::vector<TargetJob> jobs;
  TargetJobs() {
    RenderCamera c;
    c.widthPx = 900;
    c.heightPx = 600;
    c.focalMm = 30;
    RenderOptions o;
    o.supersample = 2;
    photo = RenderGridPhoto(c, RenderStation::LookAt({0.3, -1.75, 0.2}, {0, 0, 0}, 0), RenderGrid(), o);
    image = photo.ToGrey();
    for (const TargetTruth& t : photo.targets) {
      // The truth is cut to whole pixels here, so the box centre can lie up to a pixel away from
      // the real target centre.
      const PixelBox box = PixelBox::Centred(static_cast<int>(t.x), static_cast<int>(t.y), 40, 40);
      if (!t.inFrame || box.left < 0 || box.top < 0 || box.right > image.Width() || box.bottom > image.Height())
        continue;
      // The starting position is put off the truth on purpose, by 0.6 across and 0.4 up, so a
      // measurement cannot pass for the truth by returning its input.
      jobs.push_back({box, ScoredPoint{t.x + 0.6, t.y - 0.4, 0, 0}});
    }
  }
};

// Creates each class by its registered name alone, so a class whose record is missing or carries
// another name fails here. The isA check also backs the static_cast two lines below it.
TEST(StageOneAlgorithms, AreAlgorithmObjectsWithClassRecords) {
  for (const char* name : {"Bucketize", "BurnsLine", "CalibMark", "ImageBlur", "ImageGradient", "Label", "SubPixelTarget"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<VObject> made(createByName(name));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA(TransformCls));
    EXPECT_STREQ(made->className(), name);
    EXPECT_EQ(static_cast<Transform*>(made.get())->GetResult(), nullptr);
  }
  // Default instances run without inputs and make nothing.
  EXPECT_EQ(ImageBlur().Run(), 0);
  EXPECT_EQ(ImageGradient().Run(), 0);
  EXPECT_EQ(Bucketize().Run(), 0);
  EXPECT_EQ(Label().Run(), 0);
  EXPECT_EQ(BurnsLine().FindCenter(), 0);
  EXPECT_EQ(SubPixelTarget().FindTargetCenter(), 0);
  EXPECT_EQ(CalibMark().Run(nullptr), 0);
}

// Runs the chain by hand, each stage fed with the image taken from the one before: blur, gradient,
// buckets, labels. At each stage GetResult is read before the Take call, and the addresses or
// sizes are compared afterwards, which shows that both name the same object and not a copy.
TEST(StageOneAlgorithms, ResultsNameWhatTheCallerTakes) {
  GreyImage edge = StepEdge();
  ImageBlur blur(&edge);
  ASSERT_EQ(blur.Run(), 1);
  VObject* blurred = blur.GetResult();
  std::unique_ptr<GreyImage> taken = blur.TakeResult();
  EXPECT_EQ(blurred, taken.get());

  ImageGradient gradient(taken.get(), 5, 3);
  ASSERT_EQ(gradient.Run(), 1);
  auto* list = dynamic_cast<VOrdCollect*>(gradient.GetResult());
  ASSERT_NE(list, nullptr);
  // The order in the list is fixed: magnitude at index 0, orientation at index 1.
  ASSERT_EQ(list->count(), 2);
  std::unique_ptr<GreyImage> magnitude = gradient.TakeMagnitude();
  std::unique_ptr<GreyImage> orientation = gradient.TakeOrientation();
  EXPECT_EQ(list->idAt(0), magnitude.get());
  EXPECT_EQ(list->idAt(1), orientation.get());

  auto buckets = BurnsLine::PartitionBuckets(36, 0);
  Bucketize bucketize(orientation.get(), buckets, 0);
  ASSERT_EQ(bucketize.Run(), 1);
  VObject* labels = bucketize.GetResult();
  std::unique_ptr<GreyImage> labelImage = bucketize.TakeResult();
  EXPECT_EQ(labels, labelImage.get());

  Label label(labelImage.get(), 0, 0);
  ASSERT_EQ(label.Run(), 1);
  auto* regions = dynamic_cast<ChainResult<LabelRegionList>*>(label.GetResult());
  ASSERT_NE(regions, nullptr);
  // The size is noted before TakeRegions, because taking the regions may leave the list behind
  // `regions` empty.
  const size_t regionCount = regions->value.size();
  EXPECT_GT(regionCount, 0u);
  EXPECT_EQ(label.TakeRegions().size(), regionCount);

  BurnsLine burns(&edge);
  ASSERT_EQ(burns.FindCenter(), 1);
  auto* segments = dynamic_cast<ChainResult<LineSegmentList>*>(burns.GetResult());
  ASSERT_NE(segments, nullptr);
  ASSERT_EQ(segments->value.size(), 1u);
  // The list holds pointers to segments, so a segment keeps its address when the list itself is
  // handed over. The comparison below relies on that.
  const LineSegment* segment = segments->value[0].get();
  EXPECT_EQ(burns.TakeResult()[0].get(), segment);

  // The step edge cannot serve here: it yields one line, and a target centre needs at least two
  // lines that cross. A rendered target supplies them.
  TargetJobs targets;
  ASSERT_FALSE(targets.jobs.empty());
  SubPixelTarget target(&targets.image, targets.jobs[0].box, targets.jobs[0].position, 0.75, 20);
  ASSERT_EQ(target.FindTargetCenter(), 1);
  auto* centre = dynamic_cast<ChainResult<ScoredPoint>*>(target.GetResult());
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(&centre->value, &target.Result());
}

// A successful extraction reports steps 1 to 8 in order. On a uniform image it ends after step 5
// with 0, so a listener cannot count on seeing step 8.
TEST(BurnsLine, FindCenterReportsItsEightSteps) {
  struct Case {
    const char* name;
    GreyImage image;
    int found;
    std::vector<int> steps;
  } cases[] = {
      {"step edge", StepEdge(), 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"uniform: the first partition labels nothing", GreyImage(30, 30), 0, {1, 2, 3, 4, 5}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> steps;
    BurnsLine burns(&c.image);
    // The reporter has to be in place before FindCenter, which calls it while it runs.
    burns.SetStepReporter([&](int step) { steps.push_back(step); });
    EXPECT_EQ(burns.FindCenter(), c.found);
    EXPECT_EQ(steps, c.steps);
  }
}

// No step reporter is set here, so the steps of the extraction reach the progress monitor, and
// each pump is a chance to cancel. The scripted yes answers the question that ConfirmQuit asks.
TEST(BurnsLine, ACancelConfirmedStopsTheExtractionAtItsNextStep) {
  RecordingUserInterface ui;
  ui.ScriptAnswer(UiAnswer::yes);
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  backend.onPump = [&] {
    if (backend.pumps == 2) monitor.ConfirmQuit();
  };
  GreyImage edge = StepEdge();
  BurnsLine burns(&edge);
  EXPECT_THROW(burns.FindCenter(), UserTerminatedException);
  EXPECT_EQ(backend.pumps, 2);  // stopped at the step whose pump confirmed the quit
  // The exception must also unwind the progress task that the extraction opened, or the next
  // operation would start with a stale one.
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}

TEST(TargetSearch, ProgressAndCancelStayOnTheCallingThreadWhileWorkersMeasure) {
  TargetJobs targets;
  // Enough jobs to keep four threads busy and to make a whole round much longer than the cancelled
  // one below.
  ASSERT_GT(targets.jobs.size(), 40u);
  RecordingUserInterface ui;
  FakeProgressBackend backend;
  ProgressMonitor monitor(&backend);
  const std::thread::id caller = std::this_thread::get_id();
  int pumpsElsewhere = 0;
  backend.onPump = [&] {
    if (std::this_thread::get_id() != caller) ++pumpsElsewhere;
  };
  // A whole round steps the progress many times over (eight steps a target).
  const std::vector<TargetOutcome> all = MeasureTargets(targets.image, targets.jobs, 4);
  // Saved now, because the single-threaded run that follows adds its own pumps to the same
  // counter.
  const int wholeRound = backend.pumps;
  EXPECT_GT(wholeRound, static_cast<int>(targets.jobs.size()));
  // One thread gives the reference. The centres are compared for exact equality, so neither the
  // number of threads nor the order in which jobs finish may influence a result.
  const std::vector<TargetOutcome> one = MeasureTargets(targets.image, targets.jobs, 1);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].found, one[i].found) << i;
    EXPECT_EQ(all[i].centre.x, one[i].centre.x) << i;
    EXPECT_EQ(all[i].centre.y, one[i].centre.y) << i;
  }

  // A cancel confirmed early in the round stops it there.
  backend.pumps = 0;
  ui.ScriptAnswer(UiAnswer::yes);
  // This replaces the first handler, so the thread check is repeated to cover the cancelled round
  // as well.
  backend.onPump = [&] {
    if (std::this_thread::get_id() != caller) ++pumpsElsewhere;
    if (backend.pumps == 10) monitor.ConfirmQuit();
  };
  EXPECT_THROW(MeasureTargets(targets.image, targets.jobs, 4), UserTerminatedException);
  // The limit leaves room for steps already under way when the quit is confirmed. With at least 41
  // jobs a whole round pumps at least 42 times, so the limit is 21 or more, clear of the tenth
  // pump.
  EXPECT_LT(backend.pumps, wholeRound / 2);
  EXPECT_EQ(pumpsElsewhere, 0);
  EXPECT_EQ(monitor.GetTaskCount(), 0);
}

TEST(TargetSearch, AHalfScaleJobAnswersTheCentreInPhotographPixels) {
  TargetJobs targets;
  std::vector<TargetJob> jobs;
  std::vector<PixelPoint> truth;
  for (const TargetTruth& t : targets.photo.targets) {
    // The box is 80 photograph pixels wide and centred 3 right and 2 up from the target, so
    // returning the middle of the box would fail the one-pixel check below.
    TargetJob job{PixelBox::Centred(static_cast<int>(t.x) + 3, static_cast<int>(t.y) - 2, 80, 80),
                  ScoredPoint{t.x + 0.6, t.y - 0.4, 0, 0}};
    job.scale = 2;
    const PixelBox& b = job.box;
    if (!t.inFrame || b.left < 0 || b.top < 0 || b.right > targets.image.Width() || b.bottom > targets.image.Height())
      continue;
    // Jobs and truth grow together, after the same filter, so index i means the same target in
    // both and in the outcomes.
    jobs.push_back(job);
    truth.push_back({t.x, t.y});
  }
  ASSERT_GT(jobs.size(), 20u);
  const std::vector<TargetOutcome> out = MeasureTargets(targets.image, jobs, 2);
  size_t found = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    // Targets not found are passed over here and counted against the nine-in-ten limit after the
    // loop.
    if (!out[i].found) continue;
    ++found;
    EXPECT_NEAR(out[i].centre.x, truth[i].x, 1.0) << i;
    EXPECT_NEAR(out[i].centre.y, truth[i].y, 1.0) << i;
  }
  // Whole-number form of "at least 90 percent found": of 21 targets 19 are enough, since 190 >=
  // 189, but 18 are not.
  EXPECT_GE(10 * found, 9 * out.size());

  // A box with less than the least box inside the image is refused, as at full scale.
  TargetJob outside = jobs[0];
  // The box is still 80 wide, but only its columns 0 to 19 lie inside the image.
  outside.box.left = -60;
  outside.box.right = 20;
  EXPECT_EQ(MeasureTargets(targets.image, {outside}, 1)[0].found, 0);
}

TEST(TargetSearch, WorkersAndTheirThreadMemoryLastFromOneRoundToTheNext) {
  // Four items on four threads, each held until all four have begun, so every thread of
  // the round takes one.
  thread_local int roundsSeen = 0;
  auto round = [](std::vector<int>& seen) {
    // Without the latch a quick thread could take two items and another none, and the counts below
    // would mean nothing. It also means the round hangs unless four threads really run at once.
    std::latch begun(4);
    std::mutex lock;
    RunWorkers(
        4, 4,
        [&](std::size_t i, const std::function<void(int)>&) {
          begun.arrive_and_wait();
          std::lock_guard<std::mutex> guard(lock);
          // The counter belongs to the thread that runs the item, so the stored value is the
          // number of items that thread has already run in these rounds.
          seen[i] = roundsSeen++;
        },
        [](int) {});
  };
  std::vector<int> first(4, -1), second(4, -1);
  round(first);
  round(second);
  // Items may land on different threads in the second round. That does not matter, because every
  // thread ran one item in the first: all values go from 0 to 1, while a newly started thread
  // would give 0 again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second[i], first[i] + 1) << i;

  // A round inside a round, and a round whose item fails, leave the workers usable.
  std::vector<int> inner(8, 0);
  RunWorkers(
      2, 2,
      [&](std::size_t i, const std::function<void(int)>&) {
        // Slot 4 * i + j is different for every pair, 0 to 3 for the first outer item and 4 to 7
        // for the second, so no two threads write the same element.
        RunWorkers(
            4, 4, [&](std::size_t j, const std::function<void(int)>&) { inner[4 * i + j] = 1; }, [](int) {});
      },
      [](int) {});
  EXPECT_EQ(inner, std::vector<int>(8, 1));
  EXPECT_THROW(RunWorkers(
                   8, 4,
                   [](std::size_t i, const std::function<void(int)>&) {
                     // The exception is thrown while an item runs and has to come out of
                     // RunWorkers itself, with its type kept.
                     if (i == 3) throw std::runtime_error("item failed");
                   },
                   [](int) {}),
               std::runtime_error);
  std::vector<int> third(4, -1);
  round(third);
  // Only checks that every item ran and replaced its -1. The exact count is left open, as the
  // rounds in between may change which threads take part.
  for (int i = 0; i < 4; ++i) EXPECT_GE(third[i], 0) << i;
}

// Names the thread each box is shown on.
class ThreadNamingInterface : public RecordingUserInterface {
 public:
  explicit ThreadNamingInterface(std::thread::id caller) : caller(caller) {}
  bool ShowMessage(UiIcon icon, const std::string& caption, const std::string& text, QWidget* owner) override {
    // Written to stderr because that is the stream a death test matches its pattern against.
    std::fprintf(stderr, "box shown on %s\n", std::this_thread::get_id() == caller ? "the calling thread" : "a worker");
    return RecordingUserInterface::ShowMessage(icon, caption, text, owner);
  }

 private:
  std::thread::id caller;
};

TEST(TargetSearchDeathTest, AFailedAssertionOnAWorkerIsShownOnTheCallingThread) {
  // The threadsafe style runs the test afresh in a new process instead of only forking, which
  // matters because earlier tests may have left worker threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Item 9 of 16 fails its assertion. The child process must then exit with code 1, after the box
  // was shown on the thread that called RunWorkers.
  EXPECT_EXIT(
      {
        ThreadNamingInterface ui(std::this_thread::get_id());
        RunWorkers(
            16, 4, [](std::size_t i, const std::function<void(int)>&) { CALIB3_ASSERT(i != 9); }, [](int) {});
      },
      ::testing::ExitedWithCode(1), "box shown on the calling thread");
}

}  // namespace
