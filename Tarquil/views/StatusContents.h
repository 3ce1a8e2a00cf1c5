#pragma once

// What the status bar of the main window shows: lines of text, each with the x position
// (pixels) at which the bar writes it. A contents object is built from one model object,
// rebuilds itself when that object announces a change and then tells the bar showing it
// (its change client) to repaint. Its maker owns it; the bar only shows it.
//
//   auto* status = new MarkedPointStatusBar(mark, project);
//   uiManager->ShowSelectionStatus(status, 1);   // the bar calls SetChangeCallback
//   for (const StatusEntry& e : status->GetContents()) painter.drawText(e.x, 4, e.text);

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/classlib/VObject.h"

class RegisteredChange;
class RegisteredObject;
class Registration;

// One text of the contents and where the bar writes it.
struct StatusEntry {
  std::string text;
  int x = 0;
};

class StatusContents : public VObject {
  VCLASS_DECLARE(StatusContents);

 public:
  // The x position of every entry the builders make.
  static constexpr int kTextX = 13;

  StatusContents(const StatusContents&) = delete;
  StatusContents& operator=(const StatusContents&) = delete;
  ~StatusContents() override;  // detaches the watcher

  // The window showing the contents and what to run on it after a rebuild caused by the
  // model; a null client or an empty method turns the notification off, and so does the
  // client's destruction.
  void SetChangeCallback(QWidget* client, std::function<void()> method);
  QWidget* GetChangeClient() const { return changeClient; }

  // The entries, built first when they are not valid.
  const std::vector<StatusEntry>& GetContents();
  // Fills the entries from the model and makes them valid.
  virtual void BuildContents() = 0;
  // Empties the entries (making the list when there is none); validity stays.
  void ClearContents();
  int IsValid() const { return valid; }

  // The watcher's callback: rebuilds, then notifies the change client.
  int OnModelChanged(VObject* sender, RegisteredChange* hint);

  // 100, or the outer width of the change client when there is one.
  void GetPreferredWidth(int& width) const;

 protected:
  StatusContents();
  void AddEntry(std::string text, int x);
  // Replaces the watcher by one on `registration` (none when null).
  void Watch(Registration* registration);

  int valid = 0;

 private:
  std::function<void()> changeMethod;
  QPointer<QWidget> changeClient;  // forgets a window that is destroyed
  std::unique_ptr<std::vector<StatusEntry>> contents;  // made on first use
  std::unique_ptr<RegisteredObject> watcher;
};
VCLASS_EXTERN(StatusContents);
