#pragma once

#include <stdexcept>

#include "Tarquil/shell/ProjectView.h"

// A concrete ProjectView for tests of the shell: its commands count their calls, and
// two of them throw.
class TestProjectView : public ProjectView {
 public:
  void ResetMode() override { ++resets; }
  int ObjectChanged(VObject*, RegisteredChange*) override { return 1; }
  std::string GetAppName() override { return "Test Program"; }

  int CommandA() { ++a; return 1; }
  int CommandB() { ++b; return 1; }
  int ThrowRuntime() { throw std::runtime_error("stray"); }
  int ThrowMemory() { throw std::bad_alloc(); }

  void InstallCommandManager(StateUIManager* manager) { uiManager.reset(manager); }

  int a = 0, b = 0, resets = 0;
};
