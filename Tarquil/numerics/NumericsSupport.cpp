#include "Tarquil/numerics/NumericsSupport.h"

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Utilities.h"

[[noreturn]] void NumericsThrowMath() { throw MathException(0); }

void NumericsPrintLine(FILE* out, const std::string& line) {
  if (out) {
    std::fprintf(out, "%s\n", line.c_str());
  } else {
    DebugPrint("%s", line.c_str());
  }
}

std::string NumericsFormat(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}
