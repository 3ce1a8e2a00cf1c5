#pragma once

#include <memory>

class Progress;

// Progress of a solver: a "Solve Eqns" task of steps 1 to 2n for systems of more than 20
// equations, none for smaller ones. The task ends when this object is destroyed, so every
// exit of a solver (also by exception) leaves no task behind.
class SolveProgress {
 public:
  explicit SolveProgress(int n);
  ~SolveProgress();
  SolveProgress(const SolveProgress&) = delete;
  SolveProgress& operator=(const SolveProgress&) = delete;

  // May throw UserTerminatedException when the user cancelled.
  void Step(int step) {
    if (task) StepSlow(step);
  }

 private:
  void StepSlow(int step);
  std::unique_ptr<Progress> task;
};
