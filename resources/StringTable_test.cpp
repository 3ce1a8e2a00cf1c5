/*
 * Checks the embedded string tables twice over, as raw text and through the lookup functions, and
 * then the unescaping by itself. The raw pass is needed because the parser silently skips
 * malformed lines and drops repeated ids. The forced language and the environment variables are
 * shared by the whole process, so the tests that change them put them back before they end.
 */
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

extern const char kStringTableEn[];
extern const unsigned long kStringTableEnSize;
extern const char kStringTableJa[];
extern const unsigned long kStringTableJaSize;

using namespace calib3;

namespace {

// Every line is "id<TAB>text", ids strictly ascending, no blank lines.
void ExpectWellFormed(std::string_view data, const char* name) {
  // Starting below zero lets 0 pass as a first id.
  int last = -1;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    // A failed ASSERT leaves only this helper, so the caller still goes on to check the other
    // table.
    ASSERT_NE(end, std::string_view::npos) << name << ": last line lacks its newline";
    std::string line(data.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("([0-9]+)\t([^\t]*)")))
        << name << " line " << lineNo << ": " << line;
    int id = std::stoi(m[1]);
    EXPECT_GT(id, last) << name << " line " << lineNo << " is out of order";
    last = id;
  }
}

std::vector<std::string> Conversions(const std::string& text) {
  // The %% alternative takes both signs at once, so the second cannot start a conversion of its
  // own: "100%% of %4.2f" gives "%%" and "%4.2f".
  static const std::regex conversion(
      "%(%|[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp])");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
       it != std::sregex_iterator(); ++it) {
    out.push_back(it->str());
  }
  return out;
}

// Works from the destructor so that the locale's choice returns however the test body is left.
struct LanguageGuard {
  ~LanguageGuard() { StringTableSetLanguage(""); }
};

}  // namespace

TEST(StringTable, SourceTablesAreSortedAndWellFormed) {
  ExpectWellFormed({kStringTableEn, kStringTableEnSize}, "en.txt");
  ExpectWellFormed({kStringTableJa, kStringTableJaSize}, "ja.txt");
}

TEST(StringTable, JapaneseHasEveryIdWithTheSameConversions) {
  LanguageGuard guard;
  // Lookups fall back to English, so the loop below would not notice an id that Japanese lacks;
  // this comparison does.
  EXPECT_EQ(StringTableIds("ja"), StringTableIds("en"));
  for (int id : StringTableIds("en")) {
    StringTableSetLanguage("en");
    std::string en = StringTableLookup(id);
    StringTableSetLanguage("ja");
    std::string ja = StringTableLookup(id);
    // The lists keep the order of appearance, so a translation that swaps %s and %d fails, as the
    // arguments would then be read with the wrong types.
    EXPECT_EQ(Conversions(ja), Conversions(en)) << "string " << id;
  }
}

TEST(StringTable, LooksUpByLanguage) {
  LanguageGuard guard;
  StringTableSetLanguage("en");
  EXPECT_STREQ(StringTableLookup(444),
               "Incorrect file version.\nVersion %4.2f for %s does not match current version %4.2f.");
  EXPECT_STREQ(StringTableLookup(364), "Warning");
  EXPECT_EQ(StringTableLookup(99999), nullptr);
  StringTableSetLanguage("ja");
  EXPECT_STREQ(StringTableLookup(364), "警告");
  EXPECT_EQ(StringTableLookup(99999), nullptr);
}

TEST(StringTable, LocaleChoosesLanguage) {
  LanguageGuard guard;
  // While a language is forced, the environment is not read at all, so the choice must be the
  // locale's before the cases run.
  StringTableSetLanguage("");
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", "警告"},
      {"C", nullptr, "ja_JP.UTF-8", "Warning"},  // LC_ALL wins
      {nullptr, "ja_JP", "en_GB.UTF-8", "警告"},
      {"", "", "de_DE", "Warning"},               // empty values are skipped
      {nullptr, nullptr, nullptr, "Warning"},
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The values are copied because the pointers from getenv may not survive the setenv and unsetenv
  // calls below. The flags in had tell an unset variable from an empty one.
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const auto& c : cases) {
    const char* values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    // The lookup reads the environment afresh on each call, so no reset is needed between cases.
    // EXPECT rather than ASSERT lets a failure still reach the restoring loop below.
    EXPECT_STREQ(StringTableLookup(364), c.expected) << (c.lang ? c.lang : "(no LANG)");
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST(StringTable, Unescape) {
  // The doubled backslashes are for the C++ compiler: the function itself sees \101\x42 and makes
  // 65 and 66, "AB", from it.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\\nb", "a\nb"},       {"tab\\there", "tab\there"}, {"\\\"q\\\"", "\"q\""},
      {"back\\\\slash", "back\\slash"}, {"\\101\\x42", "AB"}, {"100%%", "100%%"},
      {"end\\", "end\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringTableUnescape(c.in), c.out) << c.in;
}
