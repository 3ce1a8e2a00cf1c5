#pragma once

// Named checks of the target-detection chain. A failed check is a broken invariant:
// it reports the expression, file and line and ends the program.
#define CALIB_CHECK(expr) \
  ((expr) ? (void)0 : ::calib3::ChainCheckFailed(#expr, __FILE__, __LINE__))

namespace calib3 {
[[noreturn]] void ChainCheckFailed(const char* expression, const char* file, int line);
}
