#pragma once

#include <string>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"

class Project;
class QWidget;

// Checks a project, asks whether to repair, repairs in two attempts and appends what
// it found to "checklog.txt" in the directory of the setting "path".
class ConsistencyCheck : public VObject {
  VCLASS_DECLARE(ConsistencyCheck);

 public:
  ConsistencyCheck() = default;
  ConsistencyCheck(QWidget* view, Project* project) : project(project), view(view) {}
  ~ConsistencyCheck() override = default;

  // 1 when the caller may go on, 0 when the user chose to stop.
  int checkAndRepair();
  int runPass(int repair, int attempt, int* errors, int* repairs);
  static void countMessages(VOrdCollect* list, int* errors, int* repairs);
  // Writes the lines to the log and deletes them.
  static void appendLog(VOrdCollect* list);
  // The log file as the messages name it.
  static std::string LogName();

 private:
  Project* project = nullptr;
  QWidget* view = nullptr;
};
VCLASS_EXTERN(ConsistencyCheck);
