#pragma once

// Fatal ends of the program. Both show their box (error icon, no owner), write the
// text to standard error and end the program with exit status 1. They are always on,
// in release builds too.
//
//   CALIB3_ASSERT(photo != nullptr);            // names this file
//   CALIB3_ASSERT_IN(prefFile, "PREFRNCS");     // names the unit given

[[noreturn]] void ReportAssertion(const char* expression, const char* sourceFile, int line);
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The run-time library's assertion of a few units: "Assertion failed: expression,
// file source, line n" on standard error, then abort.
[[noreturn]] void ReportRuntimeAssertion(const char* expression, const char* sourceFile, int line);

#define CALIB3_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ReportAssertion(#expr, __FILE__, __LINE__))
#define CALIB3_ASSERT_IN(expr, source) \
  ((expr) ? static_cast<void>(0) : ReportAssertion(#expr, source, __LINE__))
#define CALIB3_RUNTIME_ASSERT_IN(expr, source) \
  ((expr) ? static_cast<void>(0) : ReportRuntimeAssertion(#expr, source, __LINE__))
#define CALIB3_RUNTIME_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ReportRuntimeAssertion(#expr, __FILE__, __LINE__))
// With the expression text as the system reports it, when it differs from the C++.
#define CALIB3_ASSERT_TEXT(expr, text) \
  ((expr) ? static_cast<void>(0) : ReportAssertion(text, __FILE__, __LINE__))
