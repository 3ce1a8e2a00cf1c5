/*
 * Creates, steps and destroys the Progress task here, where its type is complete; the header only
 * forward-declares it.
 */
#include "Tarquil/numerics/SolveProgress.h"

#include "Tarquil/framework/Progress.h"

namespace {
constexpr int kSolveEquationsText = 17;  // "Solve Eqns"
}

SolveProgress::SolveProgress(int n) {
  if (n > 20) task = std::make_unique<Progress>(kSolveEquationsText, 1, 2 * n, false);
}

SolveProgress::~SolveProgress() = default;

void SolveProgress::StepSlow(int step) { task->SetValue(step); }
