#pragma once

// The tool modes of a marking view and what each does with a press, kept apart from
// the widget so that the rules can be read and tested on their own.
//
//   switch (MarkingTools::PressAction(mode)) {
//     case MarkingTools::Press::markPoint: ...
//   }
//
// Window positions are compared as whole pixels: each coordinate truncated toward zero.

#include "Tarquil/numerics/Point2DDouble.h"

class MarkingTools {
 public:
  enum Mode {
    kSelect = 0,
    kZoomIn = 1,
    kZoomOut = 2,
    kMarkPoint = 3,
    kMarkLine = 4,
    kPointReference = 5,
    kCurveReference = 6,
    kCylinderReference = 7,
    kPan = 8,
    kNone = 9,
    kMeasure = 10,
    kSurface = 11,
    kMarkFiducial = 12,
    kZoomArea = 13,
    kControlPoint = 14,
    kSurfaceDraw = 15,
    kCylinder = 16,
  };

  // Hit-test requests of the display list.
  static constexpr int kRequestPoints = 0x1F;      // every kind of mark and cylinder points
  static constexpr int kRequestCylinders = 0x100;  // cylinders
  static constexpr int kRequestSurface = 0xC7;     // ordinary, epipolar, surface marks, both lines
  static constexpr int kRequestAll = 0x1FF;
  // A press on a mark starts moving it once the pointer is this far away (window pixels).
  static constexpr int kMoveThreshold = 4;

  // What a press (a click) does.
  enum class Press {
    photoView,          // the photo view's own click: 1, 2, 8, 13 and every unknown mode
    nothing,            // 9
    select,             // 0
    measure,            // 10: select without capturing
    markPoint,          // 3, 5, 14
    markLine,           // 4, 6, 15
    cylinderReference,  // 7
    surface,            // 11
    markFiducial,       // 12
    cylinder,           // 16
  };
  static Press PressAction(int mode);

  // What a press on an existing mark of the given type (0 ordinary, 1 epipolar,
  // 2 surface) does in a marking mode.
  enum class ClickedMark {
    refuseControl,  // message 724
    nothing,
    newMark,        // a new mark at the position instead
    restartLines,   // rubber-band lines again from every anchor
    reference,      // PointManager::ReferenceMark
  };
  static ClickedMark ClickedMarkAction(int mode, int markType);

  // Modes whose presses are ignored while the window has just been activated.
  static bool IgnoresPressWhenJustActivated(int mode);
  // Modes that commit the change list before marking (5, 6, 14; 7 commits itself).
  static bool CommitsBeforeMarking(int mode);
  // Line modes that continue the line from each new mark (4 and 15).
  static bool ContinuesLine(int mode);
  // Modes whose release gives up the mouse capture (0, 8, 13).
  static bool ReleasesCaptureOnRelease(int mode);
  // The mode in which a clicked mark's selection is toggled (0, 10, 11).
  static bool TogglesHitMarks(int mode);
  // Mode 6 keeps the anchors over a mode change; 5 and 6 keep the epipolar state.
  static bool KeepsAnchors(int mode) { return mode == kCurveReference; }
  static bool KeepsEpipolarState(int mode) { return mode == kPointReference || mode == kCurveReference; }
  // Modes in which the curve helper draws the epipolar line and makes epipolar marks.
  static bool UsesCurveHelper(int mode) { return KeepsEpipolarState(mode); }

  // True when the two window positions differ as whole pixels.
  static bool DiffersAsPixels(const Point2DDouble& a, const Point2DDouble& b);
  // True when the pointer has left the press position by more than the threshold in x
  // or in y.
  static bool LeftPressPosition(const Point2DDouble& press, const Point2DDouble& pointer);
};
