#pragma once

// A named value that an iterative computation reports after each iteration; the
// progress monitor plots the run in its bar graph. Creating one starts a run, deleting
// it ends the run (the graph may be closed then).
//
//   ProgressValue error("Total Error");
//   while (!converged) {
//     Iterate();
//     if (!error.SetValue(totalError)) break;  // the user quit
//   }

#include <string>

#include "platform/classlib/VObject.h"

class ProgressValue : public VObject {
  VCLASS_DECLARE(ProgressValue);

 public:
  explicit ProgressValue(const std::string& name);
  ~ProgressValue();
  ProgressValue(const ProgressValue&) = delete;
  ProgressValue& operator=(const ProgressValue&) = delete;

  // Stores and plots the value; false once the user confirmed Quit (stop iterating).
  bool SetValue(double newValue);
  double GetValue() const { return value; }
  const std::string& GetName() const { return name; }

 private:
  double value = 0.0;
  std::string name;
};

VCLASS_EXTERN(ProgressValue);
