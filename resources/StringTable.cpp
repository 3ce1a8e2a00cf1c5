/*
 * Turns two embedded texts of "id<TAB>text" lines into maps from id to unescaped text and answers
 * lookups from them. Each map is parsed when its language is first needed and then kept unchanged,
 * which is why the pointers handed out stay valid. A lookup reads the shared language choice,
 * consults the environment if nothing is forced, and falls through to English when Japanese does
 * not apply or lacks the id.
 */
#include "resources/StringTable.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

extern const char kStringTableEn[];
extern const unsigned long kStringTableEnSize;
extern const char kStringTableJa[];
extern const unsigned long kStringTableJaSize;

namespace calib3 {

namespace {

using Table = std::map<int, std::string>;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string StringTableUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that ends the text has nothing to escape and is kept, so the read of the next
    // character below stays in range.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      // Unlike in C, at most two hex digits are taken: \x42C gives 4 * 16 + 2 = 66, "B", and then
      // a plain "C".
      case 'x': {
        int value = 0, digits = 0;
        while (i + 1 < text.size() && digits < 2 && HexDigit(text[i + 1]) >= 0) {
          value = value * 16 + HexDigit(text[++i]);
          ++digits;
        }
        if (digits == 0) out += 'x';
        else out += static_cast<char>(value);
        break;
      }
      default:
        // The first octal digit is already in e, and up to two more follow: \101 goes 1, 8, 65,
        // which is "A".
        if (e >= '0' && e <= '7') {
          int value = e - '0', digits = 1;
          while (i + 1 < text.size() && digits < 3 && text[i + 1] >= '0' && text[i + 1] <= '7') {
            value = value * 8 + (text[++i] - '0');
            ++digits;
          }
          out += static_cast<char>(value);
        } else {
          out += e;  // \\, \", \' and \? stand for the character itself
        }
    }
  }
  return out;
}

namespace {

Table Parse(const char* data, unsigned long size) {
  Table table;
  std::string_view all(data, size);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    // A last line without a newline runs to the end of the data; pos then passes the size and ends
    // the loop.
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    int id = 0;
    bool digits = true;
    for (char c : line.substr(0, tab)) {
      if (c < '0' || c > '9') digits = false;
      else id = id * 10 + (c - '0');
    }
    if (!digits) continue;
    // Escapes are resolved only after the split into lines, so an escaped \n stays inside its
    // entry. For a repeated id, emplace keeps the first text.
    table.emplace(id, StringTableUnescape(line.substr(tab + 1)));
  }
  return table;
}

const Table& English() {
  static const Table table = Parse(kStringTableEn, kStringTableEnSize);
  return table;
}

const Table& Japanese() {
  static const Table table = Parse(kStringTableJa, kStringTableJaSize);
  return table;
}

bool LocaleIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and not empty decides alone, so LC_ALL=C gives English even
    // when LANG is ja_JP.
    if (value && *value) return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

enum class Choice { locale, english, japanese };
Choice choice = Choice::locale;

}  // namespace

const char* StringTableLookup(int id) {
  bool japanese = choice == Choice::japanese || (choice == Choice::locale && LocaleIsJapanese());
  if (japanese) {
    auto it = Japanese().find(id);
    if (it != Japanese().end()) return it->second.c_str();
  }
  auto it = English().find(id);
  return it == English().end() ? nullptr : it->second.c_str();
}

void StringTableSetLanguage(const char* language) {
  if (language && std::strcmp(language, "en") == 0) choice = Choice::english;
  else if (language && std::strcmp(language, "ja") == 0) choice = Choice::japanese;
  else choice = Choice::locale;
}

std::vector<int> StringTableIds(const char* language) {
  // The forced choice plays no part here: a null or unknown name gives the English ids.
  const Table& table = language && std::strcmp(language, "ja") == 0 ? Japanese() : English();
  std::vector<int> ids;
  ids.reserve(table.size());
  for (const auto& entry : table) ids.push_back(entry.first);
  return ids;
}

}  // namespace calib3
