#pragma once

#include <string>

// The archiver's message texts: a printf format with up to two strings filled in.
namespace classlib::archiver {

// Defined out of line (in VArchiver.cpp): inlined into the reading of a record, its
// buffer would widen every level of a deeply nested read.
std::string formatText(const char* format, const std::string& a, const std::string& b = std::string());

}  // namespace classlib::archiver
