#pragma once

// The program's QApplication: the last guard of every event. An exception that a handler
// let through is reported (message 4150 with its kind; the low-memory report for memory)
// and the event counts as not handled; the program goes on.
//
//   CalibApplication app(argc, argv);   // in main, before AppMain

#include <QApplication>

class CalibApplication : public QApplication {
 public:
  CalibApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Delivers event to receiver through app's own delivery, under the guard.
  static bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event);
};
