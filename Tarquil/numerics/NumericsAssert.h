#pragma once

// Fatal precondition checks of the numeric classes. The text is the expression as the
// system reports it, which is not always the C++ condition.
#include <cstdio>
#include <cstdlib>

#define NUMERICS_ASSERT(cond, text)                                                     \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "( %s ) file:%s at line:%d\n", text, __FILE__, __LINE__);   \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)
