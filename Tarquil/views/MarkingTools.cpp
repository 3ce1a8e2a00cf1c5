/*
 * Answers questions about mouse handling: a mode, with a mark type where needed, or a pair of
 * positions goes in, and an action or a yes or no comes out. The functions keep no state, so they
 * can be called in any order, and carrying out the answer is left to the caller.
 */
#include "Tarquil/views/MarkingTools.h"

#include <cmath>

MarkingTools::Press MarkingTools::PressAction(int mode) {
  switch (mode) {
    case kSelect:
      return Press::select;
    case kMarkPoint:
    case kPointReference:
    case kControlPoint:
      return Press::markPoint;
    case kMarkLine:
    case kCurveReference:
    case kSurfaceDraw:
      return Press::markLine;
    case kCylinderReference:
      return Press::cylinderReference;
    case kNone:
      return Press::nothing;
    case kMeasure:
      return Press::measure;
    case kSurface:
      return Press::surface;
    case kMarkFiducial:
      return Press::markFiducial;
    case kCylinder:
      return Press::cylinder;
    // A mode added to the enum ends up here until it gets a case of its own.
    default:
      return Press::photoView;
  }
}

MarkingTools::ClickedMark MarkingTools::ClickedMarkAction(int mode, int markType) {
  const bool special = markType == 1 || markType == 2;
  if (mode == kControlPoint && special) return ClickedMark::refuseControl;
  if (mode == kPointReference && special) return ClickedMark::nothing;
  if ((mode == kMarkPoint || mode == kMarkLine) && markType == 2) return ClickedMark::newMark;
  if (mode == kSurfaceDraw && (markType == 0 || markType == 1)) return ClickedMark::newMark;
  if (mode == kCurveReference && special) return ClickedMark::restartLines;
  // Pairs not caught above end here, for example mode 3 on type 1, mode 15 on type 2, and mode 7
  // on every type.
  return ClickedMark::reference;
}

bool MarkingTools::IgnoresPressWhenJustActivated(int mode) {
  return mode == kPointReference || mode == kCurveReference || mode == kCylinderReference ||
         mode == kMarkFiducial || mode == kControlPoint;
}

bool MarkingTools::CommitsBeforeMarking(int mode) {
  return mode == kPointReference || mode == kCurveReference || mode == kControlPoint;
}

bool MarkingTools::ContinuesLine(int mode) { return mode == kMarkLine || mode == kSurfaceDraw; }

bool MarkingTools::ReleasesCaptureOnRelease(int mode) { return mode == kSelect || mode == kPan || mode == kZoomArea; }

bool MarkingTools::TogglesHitMarks(int mode) { return mode == kSelect || mode == kMeasure || mode == kSurface; }

bool MarkingTools::DiffersAsPixels(const Point2DDouble& a, const Point2DDouble& b) {
  // Truncation makes -0.5 and 0.5 the same pixel, while 10.9 and 11.0 differ.
  return std::trunc(a.x()) != std::trunc(b.x()) || std::trunc(a.y()) != std::trunc(b.y());
}

bool MarkingTools::LeftPressPosition(const Point2DDouble& press, const Point2DDouble& pointer) {
  // Each axis is tested by itself and strictly, so the tolerance is a square: an offset of (4, 4)
  // has not left the press position, but (5, 0) has.
  return std::fabs(pointer.x() - press.x()) > kMoveThreshold || std::fabs(pointer.y() - press.y()) > kMoveThreshold;
}
