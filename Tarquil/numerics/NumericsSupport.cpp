/*
 * Keeps exceptions, debug printing and archive reading behind plain functions, so the numeric
 * classes need only a header that forward-declares the archiver types.
 */
#include "Tarquil/numerics/NumericsSupport.h"

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Utilities.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VClassRecord.h"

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
  // Text beyond 63 characters is cut, not written past the buffer; "%f" with 1e100 would need 108.
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

bool NumericsReadVersion(VArchiver& archiver, const VClassRecord* cls, double lowest, double highest,
                         double& version) {
  // The version is assigned even when the read fails, so callers must check the result first.
  version = ReadArchiveVersion(archiver, cls, lowest, highest);
  return archiver.errorCode() == 0;
}

void NumericsRefuseRecord(VArchiver& archiver, const char* why) { archiver.refuse(why); }

std::string NumericsFormatSize(const char* what, int r, int c, int rows, int cols) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %d x %d does not match %d x %d", what, r, c, rows, cols);
  return buf;
}
