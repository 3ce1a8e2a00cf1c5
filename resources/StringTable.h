#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program's message texts, compiled in from resources/strings/en.txt and ja.txt.
// The language follows the user's locale (LC_ALL, LC_MESSAGES, LANG: "ja..." picks Japanese).
namespace calib3 {

// Text of string `id` in the current language (falling back to English), or nullptr
// when no table has it. The pointer stays valid for the whole run.
const char* StringTableLookup(int id);

// Forces a language ("en" or "ja"); for tests. An empty or unknown name restores the locale's choice.
void StringTableSetLanguage(const char* language);

// The ids of a language's table ("en" or "ja"), ascending.
std::vector<int> StringTableIds(const char* language);

// A table text with its C escapes (\n, \t, \", \\, octal, \x..) resolved.
std::string StringTableUnescape(std::string_view text);

}  // namespace calib3
