#pragma once

#include <vector>

#include "Calib/PixelBox.h"
#include "Calib/SubPixelTarget.h"

class GreyImage;

// One target measurement: the search box and the expected centre, photograph pixels.
struct TargetJob {
  PixelBox box;
  ScoredPoint position;
};

struct TargetOutcome {
  int found = 0;
  ScoredPoint centre;  // valid when found
  int messageId = 0;   // message the chain asked for (547, 460), or 0
};

// Measures every job with its own SubPixelTarget (ratio 0.75, minimum 20 pixels). The
// jobs are independent, so spreading them over `threads` threads (0: all cores) gives the
// same outcomes as measuring them one after the other.
std::vector<TargetOutcome> MeasureTargets(const GreyImage& image, const std::vector<TargetJob>& jobs, int threads = 0);
