#pragma once

#include <cstdio>
#include <string>

// Small helpers shared by the numeric classes.

// Raises MathException with sub-code 0 (no particular floating-point fault).
[[noreturn]] void NumericsThrowMath();

// One line of a text dump: to out as "%s\n", or to the debug output when out is null.
void NumericsPrintLine(FILE* out, const std::string& line);

// printf-style formatting of one double.
std::string NumericsFormat(const char* format, double value);
