/*
 * Builds the status text for a mark from its position, its object point and the project.
 * BuildContents gathers the numbers, FormatLine turns them into text, and the result becomes a
 * single entry. The constructor that takes a mark stores and watches it without building the text,
 * while SetMarkedPoint stores the mark first because BuildContents reads it from the field.
 */
#include "Tarquil/views/MarkedPointStatusBar.h"

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Point2DDouble.h"

VCLASS_DEFINE(MarkedPointStatusBar, StatusContents)

namespace {
constexpr int kStringMarkStatus = 838;
constexpr int kStringUnusedPhotos = 976;  // "and %d unused photos"
constexpr int kAllPhotographs = 0;
constexpr int kIncludedPhotographs = 4;
}  // namespace

MarkedPointStatusBar::MarkedPointStatusBar() : format(LoadText(kStringMarkStatus)) {}

MarkedPointStatusBar::MarkedPointStatusBar(MarkedPoint* mark, Project* proj)
    : format(LoadText(kStringMarkStatus)), markedPoint(mark), project(proj) {
  CALIB3_ASSERT_TEXT(mark && proj, "mp && proj");
  Watch(mark->GetRegistration());
}

void MarkedPointStatusBar::SetMarkedPoint(MarkedPoint* mark) {
  markedPoint = mark;
  BuildContents();
  Watch(mark ? mark->GetRegistration() : nullptr);
}

std::string MarkedPointStatusBar::FormatLine(const char* format, long id, float x, float y, float rx,
                                             float ry, float tightness, int included, int all) {
  std::string text = FormatText(format, id, x, y, rx, ry, tightness, included);
  // With 3 included out of 5, the second string is filled with 2; equal counts leave the line
  // without it.
  if (included < all) text = text + " " + FormatTextId(kStringUnusedPhotos, all - included);
  return text;
}

void MarkedPointStatusBar::BuildContents() {
  ClearContents();
  CALIB3_ASSERT_IN(markedPoint, "MRKDPTSB");
  Point2DRandom position = markedPoint->GetPosition();
  const float x = static_cast<float>(position.x().GetValue());
  const float y = static_cast<float>(position.y().GetValue());
  ObjectPoint* point = markedPoint->GetObjectPoint();
  Photograph* photo = markedPoint->GetPhotograph();

  // A mark not yet joined to a point shows id 0 and no residual.
  long id = 0;
  // Tightness keeps -1 when there is no point or no project to compute it.
  float rx = 0, ry = 0, tightness = -1;
  int included = 0, all = 0;
  if (point) {
    id = point->GetId();
    Point2DDouble projected;
    // The two differences run in opposite directions: a mark at (100, 50) whose projection is
    // (103, 48) gives rx 3 and ry 2. Without a photograph, or when the projection fails, both stay
    // 0.
    if (photo && point->ProjectToPhotograph(photo, projected)) {
      rx = static_cast<float>(projected.x()) - x;
      ry = y - static_cast<float>(projected.y());
    }
    if (project) tightness = static_cast<float>(project->GetTightnessPercent(point, nullptr));
    included = point->GetNumberOfPhotographs(kIncludedPhotographs);
    all = point->GetNumberOfPhotographs(kAllPhotographs);
  }
  AddEntry(FormatLine(format.gets(), id, x, y, rx, ry, tightness, included, all), kTextX);
  valid = 1;
}
