/*
 * Finds the targets of a calibration grid in photographs, starting from four control marks already
 * placed, and turns them into project points and marks. Run creates the grid's object points and
 * marks each photograph; it then removes grid points that got no mark and gives the camera
 * stations a starting pose. Marking is split: ReadInput and PrepareMarks gather and predict,
 * MarkPixels measures pixels and records its results, and ApplyMarks writes them to the
 * photograph. Because MarkPixels works from copied input, it can run on a worker thread with a
 * marker of its own. gridPoints, gridMarks, predicted and measured are tables over the same rows
 * and columns, and gridMarks must be filled by a prediction before a search.
 */
#include "Calib/detect/CalibMark.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "Calib/detect/KeptPixels.h"
#include "Calib/detect/PhotoPrefetch.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VRectangle.h"

// The checks of this unit are the run-time library's assertion, always on.
#define CALIBMRK_ASSERT(expr) ((expr) ? static_cast<void>(0) : ReportRuntimeAssertion(#expr, "CALIBMRK", __LINE__))

namespace {

// Together with ToRandom this carries value, variance and fixed flag of both coordinates, so a
// position survives the trip through the plain struct that the measuring code uses.
ScoredPoint FromRandom(const Point2DRandom& p) {
  ScoredPoint s;
  s.x = p.x().Value();
  s.y = p.y().Value();
  s.varX = p.x().Variance();
  s.varY = p.y().Variance();
  s.flagX = p.x().Fixed();
  s.flagY = p.y().Fixed();
  return s;
}

Point2DRandom ToRandom(const ScoredPoint& s) {
  return Point2DRandom(RandomVariable(s.x, s.varX, s.flagX), RandomVariable(s.y, s.varY, s.flagY));
}

// Adapter that lets the marker reach a Project through the narrower CalibMarkProject interface. It
// borrows the project pointer, which must outlive it.
class ProjectAccess : public CalibMarkProject {
 public:
  explicit ProjectAccess(Project* project) : project(project) {}
  PhotoCollection* GetPhotoCollection() override { return project->GetPhotoCollection(); }
  // The new point takes its id from the project and is put in the project's collection before it
  // is returned, so the caller gets a pointer to a point that is already registered.
  ObjectPoint* CreateObjectPoint() override {
    ChangableCollection* opc = project->GetObjectPointCollection();
    CALIBMRK_ASSERT(opc);
    auto* point = new ObjectPoint(opc, project->NewPointId(), nullptr);
    opc->add(point);
    return point;
  }
  void RemoveObjectPoint(ObjectPoint* point) override {
    ChangableCollection* opc = project->GetObjectPointCollection();
    CALIBMRK_ASSERT(opc);
    opc->removeSame(point);
  }
  int GetPointId(const ObjectPoint* point) override { return static_cast<int>(point->GetId()); }
  // Answers 0 when there are no axes or when either reference point of the scale is absent; Run
  // takes that as a reason to stop before it creates anything.
  double GetScaleDistance() override {
    Affine* axes = project->GetAffineAxesTransform();
    if (!axes) return 0;
    double distance = 0;
    ReferencePoint* first = nullptr;
    ReferencePoint* second = nullptr;
    axes->GetScaleDistance(distance, first, second);
    return first && second ? distance : 0;
  }

 private:
  Project* project;
};

}  // namespace

VCLASS_DEFINE(CalibMark, Transform)

CalibMark::CalibMark() = default;

CalibMark::CalibMark(CalibMarkProject* project) : calibProject(project) {}

// The adapter is owned by projectAccess, while calibProject is a plain pointer to it, set in the
// body once the adapter exists. A null project leaves calibProject null, and Run then returns 0.
CalibMark::CalibMark(Project* project)
    : calibProject(nullptr), projectAccess(project ? std::make_unique<ProjectAccess>(project) : nullptr) {
  calibProject = projectAccess.get();
}

CalibMark::~CalibMark() { ClearGridMarks(); }

// The tables are reset on the first call only; tablesMade turns later calls into no-ops, so
// entries made before are kept.
void CalibMark::CreateGridTables() {
  if (tablesMade) return;
  gridPoints = GridTable<ObjectPoint*>();
  gridMarks = GridTable<MarkedPoint*>();
  tablesMade = true;
}

// gridMarks holds plain pointers into the marks that predictedMarks owns, so both are emptied
// together. Clearing only the first would leave dangling entries in the table.
void CalibMark::ClearGridMarks() {
  predictedMarks.clear();
  gridMarks = GridTable<MarkedPoint*>();
}

// Returns 1 when the photographs were processed and 0 when there is no project, no usable scale
// distance, or no photograph with all four control marks. The messages already shown and the list
// of unreadable photographs start afresh with each run.
int CalibMark::Run(CalibView*) {
  if (!calibProject) return 0;
  CreateGridTables();
  chainMessagesShown.clear();
  unreadable.clear();
  scaleDistance = calibProject->GetScaleDistance();
  // Written as a negated comparison so that NaN is refused as well as zero and negative values;
  // the second test refuses infinity.
  if (!(scaleDistance > 0) || !std::isfinite(scaleDistance)) return 0;

  PhotoCollection* pColl = calibProject->GetPhotoCollection();
  CALIBMRK_ASSERT(pColl);
  Photograph* source = nullptr;
  ChangableCollection* photos = pColl->GetPhotographs();
  for (int i = 0; i < photos->count() && !source; ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    MarkedPoint* marks[4];
    if (photo && FindControlMarks(photo, marks)) source = photo;
  }
  if (!source) return 0;
  // The order matters: marking links new marks to the grid points, so these must exist first, and
  // the removal can tell unused points only after all photographs have been marked.
  CreateGridPoints(source);
  MarkAllPhotos();
  RemoveUnmarkedGridPoints();
  InitialiseStations();
  return 1;
}

// Fills marks[n - 1] with the first mark whose object point has id n, for ids 1 to 4; a later mark
// with the same id is ignored. It returns true only if all four are there, and on false some
// entries may still be set.
bool CalibMark::FindControlMarks(Photograph* photo, MarkedPoint* marks[4]) {
  for (int n = 0; n < 4; ++n) marks[n] = nullptr;
  ChangableCollection* mps = photo->GetMarkedPoints();
  if (!mps) return false;
  for (int i = 0; i < mps->count(); ++i) {
    auto* mark = static_cast<MarkedPoint*>(mps->idAt(i));
    ObjectPoint* op = mark ? mark->GetObjectPoint() : nullptr;
    if (!op) continue;
    const int id = calibProject->GetPointId(op);
    if (id >= 1 && id <= 4 && !marks[id - 1]) marks[id - 1] = mark;
  }
  return marks[0] && marks[1] && marks[2] && marks[3];
}

// Marks each photograph that has a camera station and quality 2. Whatever touches photographs, the
// project or the user happens on this thread and in collection order, so results and messages keep
// that order even when the measuring was done elsewhere.
int CalibMark::MarkAllPhotos() {
  PhotoCollection* pColl = calibProject->GetPhotoCollection();
  CALIBMRK_ASSERT(pColl);
  ChangableCollection* photos = pColl->GetPhotographs();
  // Every photograph with a station is visited, wherever it stands in the collection.
  std::vector<Photograph*> visit;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    CALIBMRK_ASSERT(photo);
    if (photo->GetCameraStation()) visit.push_back(photo);
  }
  photoCount = static_cast<int>(visit.size());
  Progress progress("Control", 1, photoCount > 0 ? photoCount : 1, false);
  // The photographs to be read are decoded ahead on other threads; everything else stays here.
  std::vector<PhotoPrefetch::Photo> toRead;
  // Maps a place in visit to one in toRead. For example, with qualities 2, 1, 2 it becomes 0, 0,
  // 1. The middle 0 means nothing, so readPlace may be used only after the quality test.
  std::vector<size_t> readPlace(visit.size(), 0);
  for (size_t k = 0; k < visit.size(); ++k) {
    if (visit[k]->GetQuality() != 2) continue;
    PhotoPrefetch::Photo p{visit[k]->GetFileName().str(), 0, 0};
    // A file that fails here fails again where its photograph's turn comes, with its message.
    try {
      if (Image* image = visit[k]->GetImage()) image->GetSize(p.width, p.height);
    } catch (const FileException&) {
      p.width = p.height = 0;
    }
    readPlace[k] = toRead.size();
    toRead.push_back(p);
  }
  const int workers = threads > 0 ? threads : CalibrationThreads();
  // With several threads and photographs each photograph is marked on the worker that
  // decodes it, by a marker of its own prepared here; with one, this thread marks.
  struct Ahead {
    std::unique_ptr<CalibMark> marker;
    PhotoInput input;
    PhotoMarks marks;
  };
  std::vector<Ahead> ahead(toRead.size());
  PhotoPrefetch::Task task;
  if (workers > 1 && toRead.size() > 1) {
    const int each = PhotoPrefetch::ThreadsEach(toRead, workers);
    for (size_t k = 0; k < visit.size(); ++k) {
      MarkedPoint* marks[4];
      // A photograph without its four control marks gets no marker. The task then leaves its
      // pixels alone, and the main loop sends it through MarkPhoto, which answers 0 and leads to
      // the message.
      if (visit[k]->GetQuality() != 2 || !FindControlMarks(visit[k], marks)) continue;
      Ahead& a = ahead[readPlace[k]];
      // Read here because ReadInput goes through the photograph and the project. The marker is
      // default-constructed and has no project, so on the worker it must manage with this copy and
      // its own tables.
      a.input = ReadInput(visit[k]);
      a.marker = std::make_unique<CalibMark>();
      a.marker->gridPoints = gridPoints;
      a.marker->threads = each;
      a.marker->keptPixels = keptPixels;
      a.marker->onWorker = true;
      // Clearing the marks leaves predictedMarks empty, which is how the task recognises a failed
      // prediction.
      if (!a.marker->PrepareMarks(a.input)) a.marker->ClearGridMarks();
    }
    task = [&ahead, &toRead](size_t i, GreyImage& decoded, bool) {
      CalibMark* marker = ahead[i].marker.get();
      if (!marker) return;
      marker->pixels = std::move(decoded);
      marker->pixelsReady = true;
      // Without a prediction an empty PhotoMarks is handed on. Only MarkPixels sets its predicted
      // flag, so ApplyMarks reports the bad control marks later, on the main thread.
      if (!marker->predictedMarks.empty()) ahead[i].marks = marker->MarkPixels(ahead[i].input, toRead[i].file);
      else ahead[i].marks = PhotoMarks();
      // Drops the pixels as soon as they are measured; otherwise each finished photograph would
      // hold its image until its turn in the main loop.
      marker->pixels = GreyImage(0, 0);
    };
  }
  PhotoPrefetch prefetch(toRead, workers, PhotoPrefetch::kDefaultMemory, task);
  // Pixels decoded ahead stay with this run, however it ends.
  struct Done {
    bool& ready;
    ~Done() { ready = false; }
  } done_{pixelsReady};
  int done = 0;
  for (size_t k = 0; k < visit.size(); ++k) {
    Photograph* photo = visit[k];
    visitPosition = static_cast<int>(k) + 1;
    if (photo->GetQuality() == 2) {
      Image* image = photo->GetImage();
      bool worked = false;
      pixels = prefetch.Take(readPlace[k], nullptr, &worked, [&progress] { progress.Pump(); });
      Ahead& a = ahead[readPlace[k]];
      int w = 0, h = 0;
      if (image) image->GetSize(w, h);
      // Pixels count as ready if the worker task dealt with them or if their size equals that of
      // the image. On a mismatch they are thrown away, and unless PixelsFault finds an error,
      // LoadPixels reads the rows from the image itself.
      pixelsReady = worked || (image && pixels.Width() > 0 && pixels.Width() == w && pixels.Height() == h);
      if (!pixelsReady) pixels = GreyImage(0, 0);
      const std::string fault = pixelsReady ? std::string() : PixelsFault(photo, image);
      // An unreadable photograph is reported, remembered in unreadable and skipped. It still
      // counts as done, so the progress moves on and the others are processed.
      if (!fault.empty()) {
        WarnUser(kUnreadablePhotoMessage, visitPosition, photo->GetFileName().c_str(), fault.c_str());
        unreadable.emplace_back(photo, fault);
        if (image) image->Unload();
        a.marker.reset();
        progress.SetValue(++done);
        continue;
      }
      if (worked && a.marker) {
        // The marks hold copies of the positions, so the marker and its tables can go before they
        // are applied.
        a.marker.reset();
        ApplyMarks(photo, a.marks);
      } else {
        a.marker.reset();
        // Only the answer 0, control marks absent, is reported here; for the answer 2 MarkPhoto or
        // ApplyMarks has already given its own warning.
        if (!MarkPhoto(photo, image)) WarnUser(kNoControlMessage, visitPosition);
      }
      a.marks = PhotoMarks();
      ClearGridMarks();
      pixels = GreyImage(0, 0);
      pixelsReady = false;
      if (image) image->Unload();
      ++done;
    }
    progress.SetValue(done);
  }
  return 1;
}

// An empty string means the image can be opened. Otherwise the text comes from the file exception
// if there was one, or else from whether the file exists: damaged if it does, missing if not.
std::string CalibMark::PixelsFault(Photograph* photo, Image* image) {
  try {
    if (image && image->GetImageHandle() >= 0) return {};
  } catch (const FileException& e) {
    return ImageReadFailureText(e);
  }
  return ImageFaultText(classlib::FileExists(photo->GetFileName().str()) ? ImageFault::damaged : ImageFault::missing);
}

// Does nothing when pixels were already supplied. A null image gives a 0 by 0 picture, and the
// loops below then never touch the pointer.
void CalibMark::LoadPixels(Image* image) {
  if (pixelsReady) return;
  int w = 0, h = 0;
  if (image) image->GetSize(w, h);
  // Rows that cannot be read stay 0.
  pixels = GreyImage(w, h, GreyImage::kUninitialised);
  int y = 0;
  while (y < h && image->GetGreyRow(y, pixels.RowPointer(y))) ++y;
  // The picture was created uninitialised, so the row that failed and those after it must be
  // cleared explicitly. With 100 rows and a failure at row 60, rows 0 to 59 are kept and rows 60
  // to 99 become 0.
  for (; y < h; ++y) std::memset(pixels.RowPointer(y), 0, w);
}

// Does on the calling thread what the worker path splits up. Returns 0 without four control marks,
// 2 if no grid can be predicted from them, and 1 once the marks are applied.
int CalibMark::MarkPhoto(Photograph* photo, Image* image) {
  MarkedPoint* marks[4];
  if (!FindControlMarks(photo, marks)) return 0;
  const PhotoInput input = ReadInput(photo);
  if (!PrepareMarks(input)) {
    WarnUser(kBadControlMessage, visitPosition, photo->GetFileName().c_str());
    ClearGridMarks();
    return 2;
  }
  // Pixels must be in place before MarkPixels, because both the framing of search boxes and the
  // test for crossings outside the picture use their size.
  LoadPixels(image);
  return ApplyMarks(photo, MarkPixels(input, photo->GetFileName().str()));
}

CalibMark::PhotoInput CalibMark::ReadInput(Photograph* photo) {
  PhotoInput input;
  MarkedPoint* marks[4];
  // The search inside the assertion fills marks, so it must be evaluated in every build, as this
  // macro does. A macro that dropped its expression would leave the array unset.
  CALIBMRK_ASSERT(FindControlMarks(photo, marks));
  for (int i = 0; i < 4; ++i) input.control[i] = marks[i]->GetPosition();
  photo->GetImageSize(input.width, input.height);
  input.symbols = FiducialSymbols(photo);
  return input;
}

// Predicts the whole grid from the four control positions and needs no pixels. On false the caller
// must not go on to MarkPixels, since gridMarks may have no entries.
bool CalibMark::PrepareMarks(const PhotoInput& input) {
  ScoredPoint control[4];
  for (int i = 0; i < 4; ++i) control[i] = FromRandom(input.control[i]);
  if (!PredictFrom(control, input.width, input.height)) return false;
  // The control marks are measured from where they were placed.
  for (int n = 1; n <= 4; ++n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    gridMarks.at(row, col)->SetPosition(input.control[n - 1]);
  }
  return true;
}

// Measures the four control targets first, then the rest, and collects everything in the returned
// value without touching a photograph. It needs PrepareMarks to have succeeded and pixels to be
// loaded.
CalibMark::PhotoMarks CalibMark::MarkPixels(const PhotoInput& input, const std::string& file) {
  PhotoMarks out;
  out.predicted = true;
  // record and symbols point at a local and at the caller's input, so they are reset even if an
  // exception leaves the method. ApplyMarks also relies on record being null, since otherwise its
  // messages would be recorded again instead of shown.
  struct Leave {
    CalibMark& m;
    ~Leave() {
      m.record = nullptr;
      m.symbols = nullptr;
    }
  } leave{*this};
  record = &out;
  symbols = &input.symbols;
  for (int n = 1; n <= 4; ++n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    PhotoMarks::Step step;
    step.control = n;
    const Search s = PrepareSearch(row, col, nullptr);
    // Any message from the search is recorded inside ApplySearch, so it lands in steps before the
    // step of its control mark. ApplyMarks replays them in that order.
    if (!s.blocked) step.found = ApplySearch(s, Measure({s.job}, {s.side})[0], &step.moved) != 0;
    step.position = gridMarks.at(row, col)->GetPosition();
    out.steps.push_back(step);
  }

  // The other targets, even rows then odd rows (see the class comment).
  std::vector<std::pair<int, int>> found;
  for (int parity = 0; parity < 2; ++parity) {
    std::vector<Search> searches;
    for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row) {
      // The remainder of a negative row is negative in C++, hence the correction: row -1 gives -1,
      // then 1, and so counts as odd. Diagonal neighbours lie in rows of the other parity, so the
      // searches of one pass do not depend on each other and can be measured as one batch.
      if (((row % 2) + 2) % 2 != parity) continue;
      for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col)
        if ((row + col) % 2 == 0 && !IsControlPosition(row, col) && gridPoints.at(row, col))
          searches.push_back(PrepareSearch(row, col, nullptr));
    }
    std::vector<TargetJob> jobs;
    // Blocked searches get no job, so places in searches and jobs drift apart. If the second of
    // three is blocked, jobOf is 0, 0, 1, and the blocked one is skipped before its entry is read.
    std::vector<size_t> jobOf(searches.size(), 0);
    for (size_t i = 0; i < searches.size(); ++i)
      if (!searches[i].blocked) {
        jobOf[i] = jobs.size();
        jobs.push_back(searches[i].job);
      }
    std::vector<int> sides;
    for (const Search& search : searches)
      if (!search.blocked) sides.push_back(search.side);
    const std::vector<TargetOutcome> outcomes = Measure(jobs, sides);
    for (size_t i = 0; i < searches.size(); ++i) {
      if (searches[i].blocked) continue;
      if (ApplySearch(searches[i], outcomes[jobOf[i]])) found.push_back({searches[i].row, searches[i].col});
    }
  }

  for (auto [row, col] : found) {
    Point2DRandom position = gridMarks.at(row, col)->GetPosition();
    SetTargetPrecision(position);
    out.found.push_back({{row, col}, position});
  }
  // Must happen while pixels and gridMarks still belong to this photograph; the callers clear both
  // soon after.
  if (keptPixels) KeepTargetPixels(file, found);
  return out;
}

// Writes recorded results to the photograph and shows the recorded messages. Returns 2 with a
// warning if there was no prediction, otherwise 1.
int CalibMark::ApplyMarks(Photograph* photo, const PhotoMarks& found) {
  if (!found.predicted) {
    WarnUser(kBadControlMessage, visitPosition, photo->GetFileName().c_str());
    return 2;
  }
  MarkedPoint* marks[4];
  CALIBMRK_ASSERT(FindControlMarks(photo, marks));
  size_t k = 0;
  {
    Progress progress("Control Point", 0, 3, false);
    // k is shared with the loop further down. With steps control 1, message, control 2, control 3,
    // control 4, message, this loop ends with k at 5, and the last message is shown after the
    // control progress has closed.
    for (; k < found.steps.size(); ++k) {
      const PhotoMarks::Step& step = found.steps[k];
      if (step.message) {
        ShowChainMessage(step.message);
        continue;
      }
      // moved is also true when the target was not found but its old position was written back
      // with the target precision, so a warned control mark can still be updated.
      if (step.moved) marks[step.control - 1]->SetPosition(step.position);
      if (!step.found) WarnUser(kRepositionFailedMessage, step.control);
      progress.SetValue(step.control - 1);
      if (step.control == 4) {
        ++k;
        break;
      }
    }
  }
  for (; k < found.steps.size(); ++k)
    if (found.steps[k].message) ShowChainMessage(found.steps[k].message);
  for (const auto& [at, position] : found.found) {
    auto* mark = new MarkedPoint(position, nullptr, 0);
    photo->AddMarkedPoint(mark);
    // Ties the mark to the grid point at the same row and column. RemoveUnmarkedGridPoints later
    // keeps the points that have photographs.
    mark->SetObjectPoint(gridPoints.at(at.first, at.second));
  }
  return 1;
}

void CalibMark::KeepTargetPixels(const std::string& file, const std::vector<std::pair<int, int>>& found) {
  // The boxes the later measurements take: around each mark, sized by its marked
  // diagonal neighbours, with a margin.
  constexpr int kMargin = 8;
  GridTable<char> marked;
  // Only found targets and the control marks count here. gridMarks also holds predicted marks for
  // targets that were not found, and these must not influence the boxes.
  for (auto [row, col] : found) marked.at(row, col) = 1;
  for (int n = 1; n <= 4; ++n) {
    int row = 0, col = 0;
    ControlPosition(n, row, col);
    marked.at(row, col) = 1;
  }
  std::vector<PixelBox> boxes;
  for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row)
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col) {
      if (!marked.at(row, col) || !gridMarks.at(row, col)) continue;
      const Point2DRandom c = gridMarks.at(row, col)->GetPosition();
      const PixelPoint centre{c.x().Value(), c.y().Value()};
      PixelPoint near[4];
      const PixelPoint* neighbours[4] = {};
      int k = 0;
      for (int dr : {-1, 1})
        for (int dc : {-1, 1}) {
          const int r = row + dr, cc = col + dc;
          if (GridTable<char>::Inside(r, cc) && marked.at(r, cc) && gridMarks.at(r, cc)) {
            const Point2DRandom p = gridMarks.at(r, cc)->GetPosition();
            near[k] = {p.x().Value(), p.y().Value()};
            neighbours[k] = &near[k];
          }
          // Advances for absent neighbours too, so each diagonal keeps its slot: 0 is up-left, 1
          // up-right, 2 down-left and 3 down-right in row and column terms, with null where there
          // is none.
          ++k;
        }
      const int side = SearchBoxSide(centre, neighbours);
      // The limit keeps the conversion to int below within range; converting a NaN or a huge
      // double would be undefined behaviour.
      if (side <= 0 || !std::isfinite(centre.x) || !std::isfinite(centre.y) || std::fabs(centre.x) > 1e7 ||
          std::fabs(centre.y) > 1e7)
        continue;
      boxes.push_back(FrameBox(PixelBox::Centred(static_cast<int>(centre.x), static_cast<int>(centre.y), side, side)));
    }
  keptPixels->Keep(file, pixels, boxes, kMargin);
}

// Replaces the predicted mark at a control position by the caller's mark and searches there, so
// the result is written straight into mp. The table only borrows mp, which must stay alive until
// the grid marks are cleared.
int CalibMark::RepositionControlPoint(MarkedPoint* mp, int controlNum, Photograph* photo, Image* im) {
  CALIBMRK_ASSERT(mp && im && controlNum >= 1 && controlNum <= 4);
  int row = 0, col = 0;
  ControlPosition(controlNum, row, col);
  MarkedPoint* temporary = gridMarks.at(row, col);
  if (temporary) {
    for (auto it = predictedMarks.begin(); it != predictedMarks.end(); ++it)
      if (it->get() == temporary) {
        predictedMarks.erase(it);
        break;
      }
  }
  gridMarks.at(row, col) = mp;
  return SearchGridTarget(row, col, photo, im);
}

// Turns a grid position into a measuring job: shift the prediction by its neighbours, size the
// box, then check it against the fiducial symbols. photo may be null only while symbols is set, as
// it is during MarkPixels.
CalibMark::Search CalibMark::PrepareSearch(int row, int col, Photograph* photo) {
  Search s{row, col, false, 0, {}};
  FollowNeighbours(row, col);
  VRectangle box;
  ComputeSearchBox(row, col, box);
  const bool blocked = symbols ? std::any_of(symbols->begin(), symbols->end(),
                                             [&](const VRectangle& r) { return !r.intersection(box).isEmpty(); })
                               : OverlapsFiducial(box, photo) != 0;
  if (blocked) {
    s.blocked = true;
    return s;
  }
  s.job.box = PixelBox{box.left(), box.top(), box.right(), box.bottom()};
  // The side is taken before the box is fitted to the frame, so Measure judges the target by its
  // full search size even near the border of the picture.
  s.side = s.job.box.Width();
  s.job.box = FrameBox(s.job.box);
  s.job.position = FromRandom(gridMarks.at(row, col)->GetPosition());
  return s;
}

// Writes an outcome to the grid mark and returns whether a target was found. Without one the mark
// keeps its place but still gets the target precision. If a MathException is thrown, it returns 0
// and moved is left untouched.
int CalibMark::ApplySearch(const Search& s, const TargetOutcome& outcome, bool* moved) {
  if (outcome.messageId) ShowChainMessage(outcome.messageId);
  MarkedPoint* mark = gridMarks.at(s.row, s.col);
  // A crossing found outside the frame is the extension of edges seen inside it, not a target.
  const bool found = outcome.found && outcome.centre.x >= 0 && outcome.centre.y >= 0 &&
                     outcome.centre.x <= pixels.Width() && outcome.centre.y <= pixels.Height();
  try {
    Point2DRandom position = found ? ToRandom(outcome.centre) : mark->GetPosition();
    SetTargetPrecision(position);
    mark->SetPosition(position);
    if (moved) *moved = true;
  } catch (const MathException&) {
    return 0;
  }
  // Only real finds are flagged, because FollowNeighbours averages over the flagged marks; a
  // position that is merely predicted would pull the mean towards zero.
  if (found) measured.at(s.row, s.col) = 1;
  return found;
}

int CalibMark::SearchGridTarget(int row, int col, Photograph* photo, Image*) {
  const Search s = PrepareSearch(row, col, photo);
  if (s.blocked) return 0;
  const std::vector<TargetOutcome> outcome = Measure({s.job}, {s.side});
  return ApplySearch(s, outcome[0]);
}

// Returns one outcome per job, in the order of jobs; sides must run parallel to it. For example, a
// side of 200 without a mapping is measured at half scale and then in a box of 100, while a side
// of 120 is measured once at full scale.
std::vector<TargetOutcome> CalibMark::Measure(const std::vector<TargetJob>& jobs, const std::vector<int>& sides) {
  // Each target found is measured again in a box of half the side centred on it: shorter
  // edges, which a distorting lens bends less, and the same length on each side of the
  // crossing. Where that fails the first measurement stands. Boxes of small targets are
  // left as they are: in a box under 80 px the noise outweighs the bend.
  //
  // The first measurement of a target measured again only places the second box, so it is
  // taken at half the scale. Where the coarse one or the second after it fails, the target
  // is measured as before: at full scale, then again centred on that.
  constexpr int kLeastSecondSide = 80;
  std::vector<TargetJob> first = jobs;
  for (size_t i = 0; i < first.size(); ++i)
    if (sides[i] >= 2 * kLeastSecondSide && !first[i].mapping) first[i].scale = 2;
  const int workers = threads > 0 ? threads : CalibrationThreads();
  std::vector<TargetOutcome> outcomes = MeasureTargets(pixels, first, workers, !onWorker);

  // The second measurement of the targets `which` (found), centred on their outcomes;
  // answers which of them failed.
  auto measureAgain = [&](const std::vector<size_t>& which) {
    std::vector<TargetJob> again;
    for (size_t i : which) {
      // Copied from jobs rather than first, so the second measurement runs at the scale the caller
      // gave and not at the coarse one.
      TargetJob job = jobs[i];
      job.position = outcomes[i].centre;
      job.box = FrameBox(PixelBox::Centred(static_cast<int>(job.position.x), static_cast<int>(job.position.y),
                                           sides[i] / 2, sides[i] / 2));
      again.push_back(job);
    }
    const std::vector<TargetOutcome> second = MeasureTargets(pixels, again, workers, !onWorker);
    std::vector<char> failed(again.size());
    for (size_t k = 0; k < again.size(); ++k) {
      failed[k] = !second[k].found;
      // A failed second measurement leaves the earlier outcome in place. Only the returned flags
      // tell the caller, who uses them to decide on a full-scale repeat.
      if (second[k].found) outcomes[which[k]] = second[k];
    }
    return failed;
  };

  std::vector<size_t> which;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (outcomes[i].found && sides[i] >= 2 * kLeastSecondSide) which.push_back(i);
  const std::vector<char> failed = measureAgain(which);

  // The full-scale first measurement where the coarse one did not lead to a result.
  std::vector<char> redo(jobs.size(), 0);
  // Two cases lead to a repeat: the coarse measurement found nothing, or it did but the second one
  // failed. In the latter case outcomes still holds the coarse centre, which must not stand as the
  // result.
  for (size_t i = 0; i < jobs.size(); ++i) redo[i] = first[i].scale == 2 && !outcomes[i].found;
  for (size_t k = 0; k < which.size(); ++k)
    if (first[which[k]].scale == 2 && failed[k]) redo[which[k]] = 1;
  std::vector<size_t> of;
  std::vector<TargetJob> full;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (redo[i]) {
      of.push_back(i);
      full.push_back(jobs[i]);
    }
  if (full.empty()) return outcomes;
  const std::vector<TargetOutcome> fine = MeasureTargets(pixels, full, workers, !onWorker);
  which.clear();
  for (size_t k = 0; k < of.size(); ++k) {
    // Replaces the coarse outcome even if the full-scale one failed, so such a target ends as not
    // found.
    outcomes[of[k]] = fine[k];
    if (fine[k].found) which.push_back(of[k]);
  }
  measureAgain(which);
  return outcomes;
}

PixelBox CalibMark::FrameBox(const PixelBox& box) const { return ::FrameBox(box, pixels.Width(), pixels.Height()); }

void CalibMark::FollowNeighbours(int row, int col) {
  // The lens moves nearby targets alike: the prediction takes the mean offset from their
  // own predictions of the diagonal neighbours measured so far.
  double dx = 0, dy = 0;
  int n = 0;
  for (int dr : {-1, 1})
    for (int dc : {-1, 1}) {
      const int r = row + dr, c = col + dc;
      if (!GridTable<char>::Inside(r, c) || !measured.at(r, c)) continue;
      const Point2DRandom at = gridMarks.at(r, c)->GetPosition();
      dx += at.x().Value() - predicted.at(r, c).x;
      dy += at.y().Value() - predicted.at(r, c).y;
      ++n;
    }
  if (n == 0 || IsControlPosition(row, col)) return;
  // Starts from the stored prediction and not from the mark's current position, so a repeated call
  // does not add the shift twice. With neighbour offsets (4, 0) and (2, 2), n is 2 and the target
  // moves by (3, 1). Control positions are left where they were placed.
  ScoredPoint p = predicted.at(row, col);
  p.x += dx / n;
  p.y += dy / n;
  gridMarks.at(row, col)->SetPosition(ToRandom(p));
}

// While a record is active the message is stored for ApplyMarks, which keeps user messages off the
// worker threads. Otherwise each id is shown at most once until Run clears the set.
void CalibMark::ShowChainMessage(int id) {
  if (record) {
    PhotoMarks::Step step;
    step.message = id;
    record->steps.push_back(step);
    return;
  }
  if (!chainMessagesShown.insert(id).second) return;
  WarnUser(id);
}

int CalibMark::OverlapsFiducial(const VRectangle& box, Photograph* photo) {
  for (const VRectangle& symbol : FiducialSymbols(photo))
    if (!symbol.intersection(box).isEmpty()) return 1;
  return 0;
}

// Gives one rectangle centred on each fiducial mark, sized as a share of the image. With the
// default ratios a 4000 by 3000 image gives 280 by 210. The list is empty if the photograph has no
// fiducial marks or its camera has no fiducials, and then no search is blocked.
std::vector<VRectangle> CalibMark::FiducialSymbols(Photograph* photo) {
  std::vector<VRectangle> out;
  ChangableCollection* marks = photo->GetFiducialMarks();
  if (!marks || marks->count() == 0) return out;
  Camera* cam = photo->GetCamera();
  CALIBMRK_ASSERT(cam);
  if (!cam->GetFiducials() || cam->GetFiducials()->count() == 0) return out;
  const double widthRatio = preferences ? preferences->GetDouble("SymbolWidthRatio", 0.07, "Fiducials") : 0.07;
  const double heightRatio = preferences ? preferences->GetDouble("SymbolHeightRatio", 0.07, "Fiducials") : 0.07;
  int w = 0, h = 0;
  photo->GetImageSize(w, h);
  symbolWidth = static_cast<int>(w * widthRatio);
  symbolHeight = static_cast<int>(h * heightRatio);
  for (int i = 0; i < marks->count(); ++i) {
    auto* mark = static_cast<PhotoPoint*>(marks->idAt(i));
    const Point2DRandom p = mark->GetPosition();
    out.emplace_back(VRectangle::CenterDim, static_cast<int>(p.x().Value()), static_cast<int>(p.y().Value()),
                     symbolWidth, symbolHeight);
  }
  return out;
}

void CalibMark::SetTargetPrecision(Point2DRandom& position) {
  position.x().setStandardDeviation(0.2);
  position.y().setStandardDeviation(0.2);
}

// Control positions are never filled in gridPoints, so the four control points cannot be removed
// here. The entry is set to null along with the removal so that the table keeps no pointer to a
// point taken out of the project.
void CalibMark::RemoveUnmarkedGridPoints() {
  for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row)
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col) {
      ObjectPoint* point = gridPoints.at(row, col);
      if (!point) continue;
      if (point->GetNumberOfPhotographs(0) > 0) continue;
      calibProject->RemoveObjectPoint(point);
      gridPoints.at(row, col) = nullptr;
    }
}

void CalibMark::InitialiseStations() {
  CALIBMRK_ASSERT(calibProject);
  PhotoCollection* pColl = calibProject->GetPhotoCollection();
  CALIBMRK_ASSERT(pColl);
  const double d = scaleDistance;
  // The second argument is a variance, so d * d means a standard deviation of one scale distance.
  // With d = 1000 each station starts at (0, -2000, 0) with a deviation of 1000 per axis; for the
  // angles 0.25 means a deviation of 0.5.
  const Point3DRandom position(RandomVariable(0, d * d), RandomVariable(-2 * d, d * d), RandomVariable(0, d * d));
  const Point3DRandom angles(RandomVariable(1.571, 0.25), RandomVariable(0, 0.25), RandomVariable(0, 0.25));
  ChangableCollection* photos = pColl->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    CameraStation* station = photo ? photo->GetCameraStation() : nullptr;
    if (!station) continue;
    station->SetPosition(position, 0);
    station->SetAngles(angles);
  }
}

void CalibMark::ComputeGridGeometry(Point3DRandom& offset, Point2DDouble& spacing) const {
  const GridGeometry g = ::ComputeGridGeometry(scaleDistance);
  offset = Point3DRandom(RandomVariable(g.offsetX), RandomVariable(g.offsetY), RandomVariable(g.offsetZ));
  // The second component holds the spacing along z, not y: columns run along x and rows along z.
  spacing = Point2DDouble(g.dx, g.dz);
}

void CalibMark::SetGridPointPrecision(Point3DRandom& position, int row, int col) const {
  const double sd = GridPointDeviation(scaleDistance, row, col);
  position.x().setStandardDeviation(sd);
  position.y().setStandardDeviation(sd);
  position.z().setStandardDeviation(sd);
}

// Columns grow with x, while rows grow against z, hence the minus sign. With spacing (20, 30) and
// offset x 5, z 100, the target in row 2, column 3 lies at x = 65, z = 40; y is the same for the
// whole grid.
void CalibMark::SetGridApproximation(ObjectPoint* point, int row, int col, const Point3DRandom& offset,
                                     const Point2DDouble& spacing) {
  Point3DRandom position(RandomVariable(col * spacing.x() + offset.x().Value()), RandomVariable(0 + offset.y().Value()),
                         RandomVariable(-row * spacing.y() + offset.z().Value()));
  SetGridPointPrecision(position, row, col);
  point->SetApproximation(position);
}

// Creates a point where row plus column is even, as on the squares of one colour on a chessboard.
// Control positions are skipped, since their points already exist and only receive coordinates
// through SetControlPoints.
void CalibMark::CreateGridPoints(Photograph* photo) {
  CALIBMRK_ASSERT(calibProject);
  Point3DRandom offset;
  Point2DDouble spacing;
  ComputeGridGeometry(offset, spacing);
  for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row)
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col) {
      if ((row + col) % 2 != 0 || IsControlPosition(row, col)) continue;
      ObjectPoint* point = calibProject->CreateObjectPoint();
      CALIBMRK_ASSERT(point);
      SetGridApproximation(point, row, col, offset, spacing);
      gridPoints.at(row, col) = point;
    }
  SetControlPoints(photo, offset, spacing);
}

int CalibMark::SetControlPoints(Photograph* photo, const Point3DRandom& offset, const Point2DDouble& spacing) {
  CALIBMRK_ASSERT(photo);
  MarkedPoint* marks[4];
  if (!FindControlMarks(photo, marks)) return 0;
  for (int i = 0; i < 4; ++i) {
    ObjectPoint* op = marks[i]->GetObjectPoint();
    CALIBMRK_ASSERT(op);
    int row = 0, col = 0;
    ControlPosition(i + 1, row, col);
    SetGridApproximation(op, row, col, offset, spacing);
    op->SetControl(1, nullptr);
  }
  return 1;
}

// Predicts directly from a photograph. Unlike PrepareMarks it does not put the placed control
// positions back, so those entries hold the predicted values.
int CalibMark::PredictGridTargets(Photograph* photo) {
  MarkedPoint* marks[4];
  CALIBMRK_ASSERT(FindControlMarks(photo, marks));
  ScoredPoint control[4];
  for (int i = 0; i < 4; ++i) control[i] = FromRandom(marks[i]->GetPosition());
  int width = 0, height = 0;
  photo->GetImageSize(width, height);
  return PredictFrom(control, width, height);
}

// Fills gridMarks from the control quadrilateral. The result goes into a local table first, so a
// refused quadrilateral returns 0 with the existing marks and prediction unchanged. For a 4000 by
// 3000 image the limit is 16000.
int CalibMark::PredictFrom(const ScoredPoint control[4], int width, int height) {
  // Targets predicted beyond a few image sizes are not images of the grid: a nearly
  // degenerate control quadrilateral.
  const double limit = width > 0 && height > 0 ? 4.0 * std::max(width, height) : kLargestPrediction;
  GridTable<ScoredPoint> table;
  if (!ControlQuadrilateralIsConvex(control) || !PredictGrid(control, table, limit)) return 0;
  for (int row = -kVOffset; row <= kNumVp + kVOffset; ++row)
    for (int col = -kHOffset; col <= kNumHp + kHOffset; ++col) {
      MarkedPoint*& entry = gridMarks.at(row, col);
      if (!entry) {
        // Each mark is allocated separately, so the pointers in gridMarks stay valid when the
        // vector grows.
        predictedMarks.push_back(std::make_unique<MarkedPoint>(Point2DRandom(), nullptr, 0));
        entry = predictedMarks.back().get();
      }
      entry->SetPosition(ToRandom(table.at(row, col)));
    }
  predicted = table;
  // Finds from an earlier prediction no longer match the new one, so their flags must not feed
  // FollowNeighbours.
  measured = GridTable<char>();
  return 1;
}

// Sizes the box from the positions of the diagonal neighbours, whether measured or only predicted,
// so it tightens as better positions come in. Neighbours beyond the table edge are passed as null.
void CalibMark::ComputeSearchBox(int r, int c, VRectangle& box) {
  CALIBMRK_ASSERT(r >= -kVOffset && r <= (kNumVp + kVOffset));
  CALIBMRK_ASSERT(c >= -kHOffset && c <= (kNumHp + kHOffset));
  const Point2DRandom centre = gridMarks.at(r, c)->GetPosition();
  const PixelPoint at{centre.x().Value(), centre.y().Value()};
  PixelPoint near[4];
  const PixelPoint* neighbours[4] = {};
  int k = 0;
  for (int dr : {-1, 1})
    for (int dc : {-1, 1}) {
      const int row = r + dr, col = c + dc;
      if (row >= -1 && row <= 9 && col >= -1 && col <= 13 && gridMarks.at(row, col)) {
        const Point2DRandom p = gridMarks.at(row, col)->GetPosition();
        near[k] = {p.x().Value(), p.y().Value()};
        neighbours[k] = &near[k];
      }
      ++k;
    }
  const int side = SearchBoxSide(at, neighbours);
  box = VRectangle(VRectangle::CenterDim, static_cast<int>(at.x), static_cast<int>(at.y), side, side);
}
