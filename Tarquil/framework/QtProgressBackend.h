#pragma once

// The progress monitor's backend on Qt: a single-shot timer, an application-wide event
// filter that drops input to the windows that were showing when the work began (the
// progress windows and boxes opened meanwhile still get theirs), and
// QCoreApplication::processEvents as the pump. Without a QApplication it makes no
// windows and its pump does nothing.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "Tarquil/framework/ProgressBackend.h"

class QtProgressBackend : public ProgressBackend {
 public:
  QtProgressBackend();
  ~QtProgressBackend() override;

  bool StartTimer(int ms, std::function<void()> fire) override;
  void StopTimer() override;
  void BeginInputBlock() override;
  void EndInputBlock() override;
  void PumpMessages() override;
  std::unique_ptr<ProgressDialogView> MakeProgressDialog(QWidget* appView,
                                                         ProgressMonitor* monitor) override;
  std::unique_ptr<BarGraphView> MakeBarGraph(QWidget* appView, ProgressMonitor* monitor) override;

  // True when input to this object is dropped now.
  bool IsBlocked(const QObject* target) const;

 private:
  void Remember(QWidget* window);

  class InputFilter : public QObject {
   public:
    explicit InputFilter(QtProgressBackend* owner) : owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    QtProgressBackend* owner;
  };

  QTimer timer;
  std::function<void()> timerTarget;
  InputFilter filter;
  bool blocking = false;
  std::vector<QPointer<QWidget>> blocked;          // windows showing when the work began
  std::vector<QPointer<QWidget>> progressWindows;  // made by this backend
};
