/*
 * Reports a failed check on standard error and then aborts the process, so the code after a failed
 * CALIB_CHECK is not reached.
 */
#include "Calib/ChainCheck.h"

#include <cstdio>
#include <cstdlib>

namespace calib3 {

void ChainCheckFailed(const char* expression, const char* file, int line) {
  std::fprintf(stderr,
               "A fatal error has occured. Please report the following to Karvin:\n( %s ) file:%s at line:%d\n",
               expression, file, line);
  std::abort();
}

}  // namespace calib3
