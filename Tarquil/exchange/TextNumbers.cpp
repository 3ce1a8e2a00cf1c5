/*
 * Reads the number at the start of a text with from_chars, which ignores the locale, after
 * NumberStart has removed what from_chars does not accept.
 */
#include "Tarquil/exchange/TextNumbers.h"

#include <charconv>
#include <climits>
#include <system_error>

namespace {

// The text after the leading blanks, with a '+' sign dropped (from_chars takes '-' only).
std::string_view NumberStart(std::string_view text, bool& negativeAfterPlus) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  text.remove_prefix(i);
  negativeAfterPlus = false;
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    negativeAfterPlus = !text.empty() && text[0] == '-';  // "+-1" is not a number
  }
  return text;
}

// Digits beyond the range saturate by sign: as int, 99999999999 gives INT_MAX and -99999999999
// gives INT_MIN. "12abc" gives 12, and a text without a number gives 0.
template <class T>
T LeadingInteger(std::string_view text, T low, T high) {
  bool bad = false;
  text = NumberStart(text, bad);
  if (bad) return 0;
  T value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc::result_out_of_range) return !text.empty() && text[0] == '-' ? low : high;
  return r.ec == std::errc() ? value : 0;
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int LeadingInt(std::string_view text) { return LeadingInteger<int>(text, INT_MIN, INT_MAX); }

long LeadingLong(std::string_view text) { return LeadingInteger<long>(text, LONG_MIN, LONG_MAX); }

// Text after the number is ignored, so "2.5 7" gives 2.5; a text that starts with no number gives
// 0.
double LeadingDouble(std::string_view text) {
  bool bad = false;
  text = NumberStart(text, bad);
  if (bad) return 0;
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() ? value : 0;
}
