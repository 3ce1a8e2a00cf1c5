#pragma once

// Numbers read from the text of exchange files the way the run-time conversions read
// them (leading blanks skipped, the longest number at the start taken, 0 when there is
// none), but with a decimal point whatever the locale.

#include <string_view>

bool IsBlank(char c);
// atoi: an integer beyond the int range saturates.
int LeadingInt(std::string_view text);
// atol.
long LeadingLong(std::string_view text);
// atof.
double LeadingDouble(std::string_view text);
