#pragma once

// The step counter of one long operation. Make it a local of the operation and call
// SetValue at each step: the current progress monitor keeps the windows repainted,
// shows the progress dialog once the work has lasted 3000 ms (at once with showNow)
// and, after the user confirmed Quit, makes SetValue throw UserTerminatedException.
// The destructor ends the task, also when an exception unwinds the operation.
//
//   Progress progress(kLoadingText, 1, rowCount);
//   for (int row = 1; row <= rowCount; ++row) {
//     ReadRow(row);
//     progress.SetValue(row);  // may throw UserTerminatedException
//   }
//
// Without a monitor the task only counts its steps and never throws.

#include <string>

#include "platform/classlib/VObject.h"

class Progress : public VObject {
  VCLASS_DECLARE(Progress);

 public:
  // The bounds may come in either order. stringId: the text from the string table.
  Progress(const std::string& text, int first, int last, bool showNow = false);
  Progress(int stringId, int first, int last, bool showNow = false);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Sets the current step; a repeat of the current step does nothing. The percentage
  // is (step - first + 1) * 100 / steps, clamped to 0..100. Throws
  // UserTerminatedException once the user has confirmed Quit.
  void SetValue(int step);
  // Between steps, while the operation waits on other threads: keeps the windows painted
  // and the progress dialog answering, and throws UserTerminatedException once the user
  // has confirmed Quit, as SetValue does.
  void Pump();

  float GetPercent() const { return percent; }
  int GetNumSteps() const { return steps; }
  const std::string& GetMessage() const { return message; }
  // True after this task threw UserTerminatedException.
  bool IsTerminated() const { return terminated != 0; }

 private:
  void Init(int from, int to, bool showNow);

  int steps = 1;
  int terminated = 0;
  float percentPerStep = 100.0f;
  float percent = 0.0f;
  int current = 0;
  int last = 0;
  int first = 0;
  std::string message;
};

VCLASS_EXTERN(Progress);
