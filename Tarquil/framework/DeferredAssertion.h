#pragma once

#include <string>

// A worker thread must not show boxes: while a DeferAssertions object lives on a
// thread, a failed assertion or fatal error there (Assertions.h) throws
// DeferredAssertion instead of ending the program. The thread that owns the windows
// catches it once the worker has ended and calls Report(), which shows the box and ends
// the program as the assertion would have.
//
//   // on the worker:  DeferAssertions defer;  ... work ...
//   // on the GUI thread, after join:  catch (const DeferredAssertion& a) { a.Report(); }
struct DeferredAssertion {
  const char* caption;  // a string literal
  std::string text;
  [[noreturn]] void Report() const;
};

class DeferAssertions {
 public:
  DeferAssertions();
  ~DeferAssertions();
  DeferAssertions(const DeferAssertions&) = delete;
  DeferAssertions& operator=(const DeferAssertions&) = delete;

 private:
  bool previous;
};
