/*
 * Wraps a std::string with printf-style formatting, number parsing, case handling and the VObject
 * hooks for copying, comparing and archiving. Null C strings are taken as empty text in
 * construction, assignment and comparison. Equality, hash and order are all computed from the same
 * text, which lets strings serve as elements of hashed or sorted collections.
 */
#include "platform/classlib/VString.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/classlib/VArchiver.h"
#include "resources/StringTable.h"

VCLASS_DEFINE(VString, VObject)

VString::VString(const char* text) : value(text ? text : "") {}
VString::VString(const std::string& text) : value(text) {}
VString::~VString() = default;

VString& VString::operator=(const char* text) {
  value = text ? text : "";
  return *this;
}

VString& VString::operator=(const std::string& text) {
  value = text;
  return *this;
}

bool VString::load(int id) {
  const char* text = calib3::StringTableLookup(id);
  // A failed lookup also clears the old text, so the result must be tested if the previous value
  // matters.
  value = text ? text : "";
  return text != nullptr;
}

VString VString::fromId(int id) {
  VString s;
  s.load(id);
  return s;
}

VString& VString::prints(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Formatting takes two passes, one to measure and one to write. The first uses up its argument
  // list, so it gets a copy.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    value.clear();
  } else {
    // One extra byte for the NUL that vsnprintf writes: "%d,%s" with 7 and "x" measures 3 and
    // needs 4. Writing to a separate buffer keeps arguments that point into this string valid
    // until the end.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    value = std::move(out);
  }
  va_end(args);
  return *this;
}

double VString::asDouble() const {
  const char* p = value.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  // from_chars does not accept a leading plus, so it is skipped. In "+-3" it is left in place,
  // which makes the parse fail and give 0 instead of -3.
  if (*p == '+' && p[1] != '-') ++p;
  double d = 0.0;
  auto res = std::from_chars(p, value.c_str() + value.size(), d);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves d alone; atof gives +-HUGE_VAL or 0.
    return std::strtod(p, nullptr);
  }
  return res.ec == std::errc() ? d : 0.0;
}

int VString::asInt() const {
  const char* p = value.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are skipped once v reaches 100000000000. It then stays below 10^12, far from
    // overflow, yet beyond the int range, so the limits below still apply.
    if (v < 100000000000LL) v = v * 10 + (*p - '0');
    ++p;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int literal.
  if (v < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(v);
}

VString& VString::operator+=(const char* text) {
  if (text) value += text;
  return *this;
}

VString& VString::operator+=(char c) {
  value += c;
  return *this;
}

bool VString::equalsIgnoreCase(const char* text) const {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n != value.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    // The casts matter: tolower() is undefined for negative values other than EOF, which a plain
    // char above 127 can be.
    if (std::tolower(static_cast<unsigned char>(value[i])) != std::tolower(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

VString VString::upper() const {
  std::string s = value;
  for (char& c : s) {
    // Changes ASCII letters alone, so other bytes, such as those of UTF-8 text, pass unchanged
    // whatever the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return VString(s);
}

VString VString::lower() const {
  std::string s = value;
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return VString(s);
}

bool VString::copyTo(VObject* other) const {
  auto* s = dynamic_cast<VString*>(other);
  if (!s) return false;
  s->value = value;
  return true;
}

bool VString::copyFrom(const VObject* other) {
  auto* s = dynamic_cast<const VString*>(other);
  if (!s) return false;
  value = s->value;
  return true;
}

void VString::getFrom(VArchiver& archiver) {
  std::string text;
  // Read into a temporary, so a failed read keeps the present text.
  if (archiver.getString(text)) value = std::move(text);
}

void VString::putTo(VArchiver& archiver) const { archiver.putString(value.c_str()); }

bool VString::isEqual(const VObject* other) const {
  auto* s = dynamic_cast<const VString*>(other);
  return s && s->value == value;
}

std::uint32_t VString::hash() const {
  std::uint32_t h = 2166136261u;
  // Bytes are taken as unsigned so the result does not depend on the signedness of char. The final
  // mask clears the top bit, keeping the value non-negative as a 32-bit int.
  for (unsigned char c : value) h = (h ^ c) * 16777619u;
  return h & 0x7fffffffu;
}

int VString::compare(const VObject* other) const {
  auto* s = dynamic_cast<const VString*>(other);
  if (!s) return VObject::compare(other);
  int c = value.compare(s->value);
  // std::string promises only the sign of its result, so it is reduced to 1, -1 or 0.
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}
