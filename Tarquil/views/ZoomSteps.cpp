/*
 * Computes the zooms of a photo view from the optional table in the preferences. TableEntry reads
 * and bounds the entries, and ZoomFactor and StepForZoom convert between steps and zoom integers
 * in opposite directions. ZoomIn and ZoomOut move a given state by one step, while FitZoom and
 * AreaZoom build a fresh state and look up its step last.
 */
#include "Tarquil/views/ZoomSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tarquil/framework/Preferences.h"
#include "Tarquil/views/ImageGeometry.h"

namespace {

// The largest magnification a view shows (as AreaZoom's cap): larger entries are taken
// as it, so that a doubled entry is a zoom integer.
constexpr double kMostMagnification = 15000.0;

// Negative means no entry, whether for missing preferences, a negative index or the table's end;
// the cap leaves negative values as they are.
double TableEntry(int index) {
  if (!preferences || index < 0) return -1.0;
  double v = index == 0 ? preferences->Get(kSettingImageZoom0) : preferences->Get(kSettingImageZoom, index);
  return std::min(v, kMostMagnification);
}

bool HasTable() { return TableEntry(0) > 0.0; }

}  // namespace

int ZoomSteps::ZoomFactor(int step) {
  if (!HasTable()) return -1;
  double v = TableEntry(step);
  if (v < 0.0) return -1;  // beyond the table: one unit per step
  return int(v * 2.0);
}

int ZoomSteps::StepForZoom(int value) {
  int count = 0;
  double v = TableEntry(0);
  if (v <= 0.0) return 0;
  // With entries 1, 1.5 and 3, value 5 passes 2 and 3 and stops at 6, giving step 2.
  while (value > v * 2.0) {
    ++count;
    v = TableEntry(count);
    if (v < 0.0) break;  // past the last entry
  }
  return count;
}

ZoomState ZoomSteps::ZoomIn(ZoomState zoom) {
  // A reduced zoom first walks back to 2/2, lowering the step; only from there does the
  // denominator grow. ZoomOut mirrors this.
  if (zoom.num > 2) {
    zoom.step -= 1;
    int factor = ZoomFactor(zoom.step);
    // An entry of 0 gives factor 0 and is treated like a missing one, so a zoom integer never
    // becomes 0 here.
    zoom.num = factor > 0 ? factor : zoom.num - 1;
  } else {
    zoom.step += 1;
    int factor = ZoomFactor(zoom.step);
    zoom.den = factor > 0 ? factor : zoom.den + 1;
  }
  return zoom;
}

ZoomState ZoomSteps::ZoomOut(ZoomState zoom) {
  if (zoom.den > 2) {
    zoom.step -= 1;
    int factor = ZoomFactor(zoom.step);
    zoom.den = factor > 0 ? factor : zoom.den - 1;
  } else {
    zoom.step += 1;
    int factor = ZoomFactor(zoom.step);
    zoom.num = factor > 0 ? factor : zoom.num + 1;
  }
  return zoom;
}

ZoomState ZoomSteps::FitZoom(int imageWidth, int imageHeight, int width, int height) {
  ZoomState zoom;
  if (imageWidth <= 0 || imageHeight <= 0) return zoom;
  auto fw = [&] { return double(imageWidth) * zoom.den / zoom.num; };
  auto fh = [&] { return double(imageHeight) * zoom.den / zoom.num; };
  auto exceeds = [&] { return int(fw()) > width || int(fh()) > height; };
  if (exceeds()) {
    do {
      if (zoom.den > 2) zoom.den -= 1;
      else zoom.num += 1;
      zoom.step = StepFor(zoom.num, zoom.den);
    } while (exceeds());
    return zoom;
  }
  bool stepped = false;
  // A magnification cap far beyond any screen keeps a tiny image from looping long.
  while (width > fw() && height > fh() && zoom.den < 1000000) {
    if (zoom.num > 2) zoom.num -= 1;
    else zoom.den += 1;
    stepped = true;
  }
  if (stepped) {
    // The loop stops at the first zoom that no longer fits strictly, so one unit is taken back:
    // 100 x 80 in 640 x 480 stops at 2/12, 480 high, and returns 2/11.
    if (zoom.den > 2) zoom.den -= 1;
    else zoom.num += 1;
    zoom.step = StepFor(zoom.num, zoom.den);
  }
  return zoom;
}

ZoomState ZoomSteps::AreaZoom(double areaWidth, double areaHeight, int viewWidth, int viewHeight) {
  double inf = std::numeric_limits<double>::infinity();
  // A side without extent sets no limit, so the other side decides.
  double sx = areaWidth > 0 ? viewWidth / areaWidth : inf;
  double sy = areaHeight > 0 ? viewHeight / areaHeight : inf;
  double s = std::min(sx, sy);
  ZoomState zoom;
  if (!(s > 0)) return zoom;  // an empty view: one to one
  if (s >= 1.5) {
    zoom.num = 2;
    zoom.den = ImageGeometry::RoundPixels(2.0 * std::min(s, 15000.0));
  } else {
    zoom.den = 2;
    zoom.num = ImageGeometry::RoundPixels(2.0 / s);
  }
  if (zoom.num < 1) zoom.num = 1;
  zoom.step = StepFor(zoom.num, zoom.den);
  return zoom;
}
