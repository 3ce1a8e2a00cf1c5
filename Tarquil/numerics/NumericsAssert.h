#pragma once

// Fatal precondition checks of the numeric classes. The text is the expression as the
// system reports it, which is not always the C++ condition.
#include "Tarquil/framework/Assertions.h"

#define NUMERICS_ASSERT(cond, text) \
  ((cond) ? static_cast<void>(0) : ReportAssertion(text, __FILE__, __LINE__))
