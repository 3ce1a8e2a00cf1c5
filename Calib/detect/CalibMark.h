#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/GridModel.h"
#include "Calib/detect/TargetSearch.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/numerics/Point2DRandom.h"
#include "Tarquil/numerics/Point3DRandom.h"
#include "Tarquil/numerics/Transform.h"
#include "platform/classlib/VRectangle.h"

class CalibView;
class Image;
class KeptPixels;
class MarkedPoint;
class ObjectPoint;
class PhotoCollection;
class Photograph;
class Project;


// What the auto-marker needs of the calibration project: its photographs, a way to make
// and remove ordinary object points, the ids of points and the scale (the measured
// distance between control points 1 and 4). The project model's Project provides it.
class CalibMarkProject {
 public:
  virtual ~CalibMarkProject() = default;
  virtual PhotoCollection* GetPhotoCollection() = 0;
  // A new ordinary object point with the project's next point id, appended to the
  // project's object points, without a change agent.
  virtual ObjectPoint* CreateObjectPoint() = 0;
  // Removes a point from the project's object points (an undoable removal).
  virtual void RemoveObjectPoint(ObjectPoint* point) = 0;
  virtual int GetPointId(const ObjectPoint* point) = 0;
  // Metres; 0 when the project has no scale.
  virtual double GetScaleDistance() = 0;
};

// Stage 1 of calibration: marks every target of the printed grid on every good
// photograph of the project, starting from the four control marks the user placed.
// Per photograph: predict every target from the control marks, move the control marks
// to the centres of their targets, then search the other targets and add a mark, tied
// to the target's grid point, for each one found. Afterwards the grid points no
// photograph marks are removed and every camera station gets the same initial placement.
// A prediction follows the measured diagonal neighbours (the lens moves them alike); a
// box reaching past the frame is cut to it; each target found is measured again in a box
// of half the side centred on it.
//
// The control mark of control point n on a photograph is its mark of the object point
// with id n. The targets of a photograph are measured on all cores in two rounds, the
// even grid rows and then the odd ones: each round's search boxes depend only on marks
// of the other rows, so the result is that of searching the rows in this order one
// target after the other. Messages and progress stay on the calling thread.
//
// Run marks several photographs at once: each is decoded and measured on a worker of its
// own from what the calling thread read of it before (its control marks, size and
// fiducial symbols), and the calling thread applies the outcomes in photograph order
// (every model change, message, progress step and cancel), so the marks are those of
// marking the photographs one after the other.
class CalibMark : public Transform {
  VCLASS_DECLARE(CalibMark);

 public:
  static constexpr int kRepositionFailedMessage = 448;
  static constexpr int kNoControlMessage = 449;
  static constexpr int kBadControlMessage = 447;
  static constexpr int kUnreadablePhotoMessage = 4360;

  // An auto-marker without a project (the class registry's); its Run does nothing, 0.
  CalibMark();
  explicit CalibMark(CalibMarkProject* project);
  // On the project model's project: its photographs and object points, point ids, and
  // the scale of its axes transform (none unless both scale points are set).
  explicit CalibMark(Project* project);
  ~CalibMark() override;
  CalibMark(const CalibMark&) = delete;
  CalibMark& operator=(const CalibMark&) = delete;

  // The whole of stage 1; 0 when the project has no scale or no photograph carries the
  // four control marks (the driver then shows message 418).
  int Run(CalibView* view);
  int MarkAllPhotos();
  // 1 when processed, 0 without the four control marks, 2 when skipped because the
  // control marks cannot be the grid's (message 447 shown).
  int MarkPhoto(Photograph* photo, Image* image);
  int RepositionControlPoint(MarkedPoint* mark, int controlNum, Photograph* photo, Image* image);
  int SearchGridTarget(int row, int col, Photograph* photo, Image* image);
  int OverlapsFiducial(const VRectangle& box, Photograph* photo);
  static void SetTargetPrecision(Point2DRandom& position);
  void RemoveUnmarkedGridPoints();
  void InitialiseStations();

  // Loads the photograph's pixels: empty, or why they cannot be read (in words).
  static std::string PixelsFault(Photograph* photo, Image* image);
  void CreateGridTables();
  void ClearGridMarks();
  void CreateGridPoints(Photograph* photo);
  void ComputeGridGeometry(Point3DRandom& offset, Point2DDouble& spacing) const;
  void SetGridApproximation(ObjectPoint* point, int row, int col, const Point3DRandom& offset,
                            const Point2DDouble& spacing);
  void SetGridPointPrecision(Point3DRandom& position, int row, int col) const;
  int SetControlPoints(Photograph* photo, const Point3DRandom& offset, const Point2DDouble& spacing);
  // Fills gridMarks with a temporary mark at every predicted position; 0 (and nothing
  // predicted) when the control marks are not a convex quadrilateral in the grid's
  // order or their perspective cannot be the grid's.
  int PredictGridTargets(Photograph* photo);
  void ComputeSearchBox(int row, int col, VRectangle& box);

  // The photograph's control marks 1..4 by their object points' ids; false when one is missing.
  bool FindControlMarks(Photograph* photo, MarkedPoint* marks[4]);
  ObjectPoint* GridPoint(int row, int col) const { return gridPoints.at(row, col); }
  MarkedPoint* GridMark(int row, int col) const { return gridMarks.at(row, col); }
  // The scale Run takes from the project; for the operations used on their own.
  void SetScaleDistance(double metres) { scaleDistance = metres; }
  // Threads for decoding photographs and measuring targets (0: CalibrationThreads(); 1:
  // one after the other).
  void SetThreads(int n) { threads = n; }
  // Where the pixels of the photographs' targets are kept for the later measurements
  // (null: nowhere).
  void SetKeptPixels(KeptPixels* kept) { keptPixels = kept; }
  // The photographs of the last run whose pixels could not be read, each with why in words
  // (message 4360 shown for each): they got no marks and are to be left out of the
  // calibration.
  const std::vector<std::pair<Photograph*, std::string>>& GetUnreadable() const { return unreadable; }

 private:
  // What the marking of a photograph reads of the model.
  struct PhotoInput {
    Point2DRandom control[4];
    int width = 0, height = 0;        // stored size
    std::vector<VRectangle> symbols;  // of its fiducial marks
  };
  // What the marking of a photograph found, to be applied in this order: each step is a
  // chain message (message) or a control mark measured (control 1 to 4).
  struct PhotoMarks {
    struct Step {
      int message = 0;
      int control = 0;
      bool found = false;
      bool moved = false;  // the control mark takes `position`
      Point2DRandom position;
    };
    bool predicted = false;
    std::vector<Step> steps;
    std::vector<std::pair<std::pair<int, int>, Point2DRandom>> found;  // new marks
  };
  PhotoInput ReadInput(Photograph* photo);
  // Predicts the grid from the input's control marks into temporary marks of this marker
  // (on the calling thread: marks are made there); false when they cannot be the grid's.
  bool PrepareMarks(const PhotoInput& input);
  // After PrepareMarks, marks this marker's pixels, touching nothing of the project: on
  // a worker for a marker of its own, or on the calling thread. `file` names the pixels kept.
  PhotoMarks MarkPixels(const PhotoInput& input, const std::string& file);
  // The outcome of MarkPixels on the photograph: 1, or 2 when its control marks could not
  // be the grid's (message 447).
  int ApplyMarks(Photograph* photo, const PhotoMarks& marks);
  std::vector<VRectangle> FiducialSymbols(Photograph* photo);

  struct Search {
    int row, col;
    bool blocked;  // the box meets a fiducial symbol
    int side;      // of the search box before it was cut to the frame
    TargetJob job;
  };
  Search PrepareSearch(int row, int col, Photograph* photo);
  // *moved: the mark took the position.
  int ApplySearch(const Search& search, const TargetOutcome& outcome, bool* moved = nullptr);
  int PredictFrom(const ScoredPoint control[4], int width, int height);
  // The jobs' outcomes, each found target measured again in a box of half its side.
  std::vector<TargetOutcome> Measure(const std::vector<TargetJob>& jobs, const std::vector<int>& sides);
  // The box cut to the frame, or the whole box when its centre lies outside the frame.
  PixelBox FrameBox(const PixelBox& box) const;
  // Moves the prediction of a position by the mean offset of its measured diagonal neighbours.
  void FollowNeighbours(int row, int col);
  void LoadPixels(Image* image);
  void ShowChainMessage(int id);
  void KeepTargetPixels(const std::string& file, const std::vector<std::pair<int, int>>& found);

  int photoCount = 0;
  int symbolHeight = 0;
  int symbolWidth = 0;
  GridTable<ObjectPoint*> gridPoints;
  double scaleDistance = 0;
  std::vector<std::unique_ptr<MarkedPoint>> predictedMarks;
  CalibMarkProject* calibProject = nullptr;
  GridTable<MarkedPoint*> gridMarks;
  GridTable<ScoredPoint> predicted;  // from the control marks
  GridTable<char> measured;          // 1 where the photograph's target has been found
  std::unique_ptr<CalibMarkProject> projectAccess;

  bool tablesMade = false;
  int visitPosition = 0;
  int threads = 0;
  GreyImage pixels{0, 0};
  bool pixelsReady = false;
  KeptPixels* keptPixels = nullptr;  // pixels hold the photograph being marked, decoded ahead
  std::set<int> chainMessagesShown;  // each chain message at most once per run
  std::vector<std::pair<Photograph*, std::string>> unreadable;
  // Set while MarkPixels runs: where chain messages go, and the fiducial symbols read
  // before (in place of the photograph's).
  PhotoMarks* record = nullptr;
  const std::vector<VRectangle>* symbols = nullptr;
  bool onWorker = false;  // no progress from the target searches
};

VCLASS_EXTERN(CalibMark);
