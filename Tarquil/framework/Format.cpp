/*
 * Formats text in two passes, measuring and then writing, and takes formats from the string table
 * by id; a missing format or text gives an empty string.
 */
#include "Tarquil/framework/Format.h"

#include <cstdio>

#include "resources/StringTable.h"

std::string FormatTextV(const char* format, va_list args) {
  if (!format) return {};
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and leaves args for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  // The extra byte is for the terminator, which lands on the string's own closing null.
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(format, args);
  va_end(args);
  return out;
}

std::string LoadText(int id) {
  const char* text = calib3::StringTableLookup(id);
  return text ? text : "";
}

std::string FormatTextIdV(int id, va_list args) {
  const char* format = calib3::StringTableLookup(id);
  return format ? FormatTextV(format, args) : std::string();
}

std::string FormatTextId(int id, ...) {
  va_list args;
  va_start(args, id);
  std::string out = FormatTextIdV(id, args);
  va_end(args);
  return out;
}
