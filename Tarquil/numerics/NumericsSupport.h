#pragma once

#include <cstdio>
#include <string>

#include "Tarquil/framework/FloatingPoint.h"

// Small helpers shared by the numeric classes.

// Raises MathException with sub-code 0 (no particular floating-point fault).
[[noreturn]] void NumericsThrowMath();

// Runs one solver: a floating-point fault met on the way to a result raises the
// MathException a trap would have given; a failed (0) result is answered as it is.
template <class Solve>
int NumericsWatched(Solve solve) {
  FloatingPointWatch watch;
  const int result = solve();
  if (result) watch.Check();
  return result;
}

// One line of a text dump: to out as "%s\n", or to the debug output when out is null.
void NumericsPrintLine(FILE* out, const std::string& line);

// printf-style formatting of one double.
std::string NumericsFormat(const char* format, double value);

class VArchiver;
class VClassRecord;

// ReadArchiveVersion, answering false when nothing could be read (the archiver then
// holds the error and the body must not be read).
bool NumericsReadVersion(VArchiver& archiver, const VClassRecord* cls, double lowest, double highest,
                         double& version);

// Marks the record being read as damaged (VArchiver::refuse): the whole read fails.
void NumericsRefuseRecord(VArchiver& archiver, const char* why);

// "what r x c does not match the object's rows x cols", for refusal texts.
std::string NumericsFormatSize(const char* what, int r, int c, int rows, int cols);
