#pragma once

// The 20-pixel strip along the bottom of the application view that shows the current
// status contents (a StatusContents, not owned: the UIManager chooses and owns them).
// It repaints itself when its contents announce a change, follows the view's width on
// Relayout, and shows the optional stopwatch of the setting "StatusBarTimer".
//
//   auto* bar = new StatusBar(view);      // a child of the view
//   bar->SetContents(markStatus);         // repainted whenever markStatus changes

#include <QFont>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/classlib/VObject.h"

class QPainter;
class QTimer;
class StatusContents;

class StatusBar : public QWidget, public VObject {
  VCLASS_DECLARE(StatusBar);

 public:
  static constexpr int kHeight = 20;

  StatusBar();  // not placed in any view
  // A child of view along its bottom edge at its current width; starts the stopwatch.
  explicit StatusBar(QWidget* view);
  ~StatusBar() override;

  // Moves the bar to the bottom of its parent at the parent's width and has the
  // contents rebuild their texts.
  void Relayout();
  // Shows contents (null: none) and has them call Update whenever they change.
  void SetContents(StatusContents* contents);
  StatusContents* CurrentContents() const { return contents; }
  // Repaints the content area.
  void Update();

  // One stopwatch tick: counts it and repaints the stopwatch's place.
  void OnStatusTimer();
  // The stopwatch text of the last tick ("%7.2f" seconds); empty before the first.
  static std::string StopwatchText();
  // The period of the running stopwatch in milliseconds; 0 when it is off.
  static int StopwatchPeriod();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void StartStatusTimer();
  QRect ContentArea() const;  // the bar inset by 11 left and right, 3 top and bottom
  QRect StopwatchArea() const;
  void DrawFrame(QPainter& painter);
  void ClearContentArea(QPainter& painter);
  void DrawContents(QPainter& painter);
  void DrawStopwatch(QPainter& painter);

  QFont font;
  StatusContents* contents = nullptr;
};
VCLASS_EXTERN(StatusBar);
