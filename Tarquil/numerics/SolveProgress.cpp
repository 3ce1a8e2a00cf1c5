#include "Tarquil/numerics/SolveProgress.h"

SolveProgress::SolveProgress(int n) : active(n > 20) {}

SolveProgress::~SolveProgress() = default;

void SolveProgress::StepSlow(int) {}
