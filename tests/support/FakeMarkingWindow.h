/*
 * Stands in for a photograph window and for the list of open windows, noting calls in public
 * fields that a test reads afterwards. Getters answer from fields the test sets or from what the
 * code under test stored last, while calls with empty bodies leave no trace. Entries are appended
 * in call order and never removed here, so a test that wants a fresh record clears the vectors
 * itself.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/MarkingWindows.h"
#include "platform/classlib/VOrdCollect.h"

// A photograph window for the marking managers' tests: records what they ask of it.
class FakeMarkingWindow : public MarkingWindow {
 public:
  explicit FakeMarkingWindow(Photograph* photo = nullptr) : photo(photo) {}

  Photograph* GetPhotograph() override { return photo; }
  int GetToolMode() override { return toolMode; }
  void SetToolMode(int mode) override { toolMode = mode; }
  // The name is copied into a std::string, so it must not be null.
  void SetModeCursor(int mode, const char* cursorName) override { cursors.emplace_back(mode, cursorName); }
  void SetPointState(ObjectPoint* point, int state) override { pointStates.emplace_back(point, state); }
  void ClearPointState(ObjectPoint* point, int state) override { clearedStates.emplace_back(point, state); }
  void ClearStateAll(int) override { ++clearAllCount; }
  void SetCylinderState(Cylinder*, int) override {}
  void ClearCylinderState(Cylinder*, int) override {}
  void ShowState(int) override {}
  void DrawDisplayList() override { ++drawCount; }
  // The point is noted before the answer, so a refused request (neighbourAnswer 0) still shows in
  // neighbourLines.
  int StartNeighbourLines(ObjectPoint* point) override {
    neighbourLines.push_back(point);
    return neighbourAnswer;
  }
  void SuspendRedraw() override { ++suspended; }
  void ResumeRedraw() override { --suspended; }
  // Each call allocates a new empty collection that this class keeps no pointer to.
  VOrdCollect* GetSelectedPoints() override { return new VOrdCollect; }
  VOrdCollect* GetSelectedCylinders() override { return new VOrdCollect; }
  void ShowEpipolarLine(ObjectPoint*, Photograph*) override {}
  void ClearEpipolarLine() override {}
  void SetTitleWord(int stringId) override { titleWord = stringId; }
  void BringToTop() override {}
  void Deactivated() override {}

  Photograph* photo;
  int toolMode = 0;
  int titleWord = 320;
  int neighbourAnswer = 0;
  int clearAllCount = 0;
  int drawCount = 0;
  // Suspends minus resumes: 0 once every suspend has been matched, above 0 while one is
  // outstanding.
  int suspended = 0;
  std::vector<std::pair<int, std::string>> cursors;
  std::vector<std::pair<ObjectPoint*, int>> pointStates;
  std::vector<std::pair<ObjectPoint*, int>> clearedStates;
  std::vector<ObjectPoint*> neighbourLines;
};

// The open windows, with the features they were asked to redraw.
class FakeMarkingWindows : public MarkingWindows {
 public:
  int CountWindows() override { return static_cast<int>(windows.size()); }
  // at() throws for an index outside the list; a negative one becomes a huge size_t and throws
  // too.
  MarkingWindow* GetWindow(int index) override { return windows.at(static_cast<size_t>(index)); }
  void RedrawFeature(Feature* feature) override { redrawn.push_back(feature); }

  std::vector<MarkingWindow*> windows;
  std::vector<Feature*> redrawn;
};
