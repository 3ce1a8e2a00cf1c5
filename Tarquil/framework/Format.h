#pragma once

// printf-style formatting into a string of whatever length the text needs, and the
// string-table texts by id.

#include <cstdarg>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// The string-table text of id in the current language; empty when there is none.
std::string LoadText(int id);

// The string-table text of id filled with the arguments.
std::string FormatTextId(int id, ...);
std::string FormatTextIdV(int id, va_list args);
