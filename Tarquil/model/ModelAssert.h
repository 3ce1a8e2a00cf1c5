#pragma once

#include "Tarquil/framework/Assertions.h"

// The model's fatal assertion, naming the expression as the system reports it.
#define MODEL_ASSERT(expr, text) ((expr) ? static_cast<void>(0) : ReportAssertion(text, __FILE__, __LINE__))
