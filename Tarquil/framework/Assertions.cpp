/*
 * Ends the program after a fatal error. ReportAssertion and FatalError build their text and hand
 * it to EndProgram, which throws it as a DeferredAssertion while a DeferAssertions object is in
 * force on the thread, and otherwise prints it, shows the box and exits. ReportRuntimeAssertion
 * ignores deferral and aborts.
 */
#include "Tarquil/framework/Assertions.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tarquil/framework/DeferredAssertion.h"
#include "Tarquil/framework/Format.h"
#include "platform/ui/UserInterface.h"

namespace {

thread_local bool deferring = false;

[[noreturn]] void EndProgram(const char* caption, const std::string& text) {
  if (deferring) throw DeferredAssertion{caption, text};
  std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
  // Flushed before the box opens, so the text is already out while the box waits.
  std::fflush(nullptr);
  CurrentUserInterface().ShowMessage(UiIcon::error, caption, text, nullptr);
  std::fflush(nullptr);
  // No static destructors: the program's state is broken.
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

void DeferredAssertion::Report() const { EndProgram(caption, text); }

// Keeps the earlier state, so the end of a nested scope leaves the outer one still deferring.
DeferAssertions::DeferAssertions() : previous(deferring) { deferring = true; }

DeferAssertions::~DeferAssertions() { deferring = previous; }

void ReportAssertion(const char* expression, const char* sourceFile, int line) {
  EndProgram("Assertion Failure",
             FormatText("A fatal error has occured. Please report the following to Karvin:\n"
                        "( %s ) file:%s at line:%d",
                        expression ? expression : "", sourceFile ? sourceFile : "", line));
}

void FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  EndProgram("Fatal Error", text);
}

void ReportRuntimeAssertion(const char* expression, const char* sourceFile, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression ? expression : "",
               sourceFile ? sourceFile : "", line);
  std::fflush(nullptr);
  std::abort();
}
