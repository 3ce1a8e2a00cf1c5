#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Calib/detect/PixelBox.h"
#include "Calib/detect/SubPixelTarget.h"

class GreyImage;

// One target measurement: the search box and the expected centre, photograph pixels,
// and the mapping the line fits take (SubPixelTarget::SetPointMapping; null: none).
struct TargetJob {
  PixelBox box;
  ScoredPoint position;
  const PointMapping* mapping = nullptr;
  // 2: measured on a copy of the box at half the scale (each pixel the mean of four), a
  // quarter of the work, to place a finer measurement; without a mapping only.
  int scale = 1;
  // SubPixelTarget::SetSupportRadius (0: the whole box).
  double supportRadius = 0;
};

struct TargetOutcome {
  int found = 0;
  ScoredPoint centre;  // valid when found
  int messageId = 0;   // message the chain asked for (547, 460), or 0
};

// Measures every job with its own SubPixelTarget (ratio 0.75, minimum 20 pixels); a
// MathException in one search makes only that target not found. The jobs are
// independent, so spreading them over `threads` threads (0: all cores) gives the same
// outcomes as measuring them one after the other; the largest boxes are begun first.
//
// The workers only measure. The calling thread keeps the progress: each search's eight
// "Find Center" steps are stepped there, so the progress monitor pumps and a cancel
// confirmed in its dialog stops the remaining searches and passes on as
// UserTerminatedException once every worker has ended.
// Without `progress` no step is stepped and nothing is pumped: for a thread other than
// the one that owns the windows.
std::vector<TargetOutcome> MeasureTargets(const GreyImage& image, const std::vector<TargetJob>& jobs, int threads = 0,
                                          bool progress = true);

// A target's box near the edge of a width x height image, cut to the image, so that the
// search's least box (three quarters of the side) does not refuse a target whose edges
// run into the frame. A box left with less than half its side on an axis has its centre
// outside the image, and is answered whole for the search to refuse.
PixelBox FrameBox(const PixelBox& box, int width, int height);

// Runs work(i, step) for every i below count on up to `threads` threads (0: all cores;
// with one thread, or one item, on the calling thread). The threads are kept for the
// next call, with what they keep per thread (image buffers, runs, regions), and end with
// the program. Each step(n) a worker reports is
// handed to onStep(n) on the calling thread, which waits for the workers in short slices
// meanwhile. An exception from onStep or from a work item stops the items not yet begun
// (and, at its next step, each item in progress) and passes on once every worker has
// ended; a failed assertion on a worker is reported on the calling thread.
void RunWorkers(std::size_t count, int threads, const std::function<void(std::size_t, const std::function<void(int)>&)>& work,
                const std::function<void(int)>& onStep);
