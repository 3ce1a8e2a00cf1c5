/*
 * Finds a comma-decimal locale in two steps, first among the installed ones, then by compiling
 * one, and confirms it by formatting a number. The destructor restores the earlier LC_NUMERIC
 * whether or not that succeeded.
 */
#include "tests/support/CommaDecimalLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

bool TrySystemLocales() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name)) return true;
  }
  return false;
}

// Compiles a locale with only a comma-decimal LC_NUMERIC and points LOCPATH at it.
bool BuildOwnLocale() {
  static std::string dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "calib3-locale-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    {
      std::ofstream src(pattern + "/comma.src");
      src << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    }
    std::string command = "localedef -c -i '" + pattern + "/comma.src' -f UTF-8 '" + pattern +
                          "/xx_XX.UTF-8' >/dev/null 2>&1";
    std::system(command.c_str());  // warnings about the missing categories give status 1
    // Set even when localedef made nothing, so the compilation is tried once per process and later
    // calls only repeat the setlocale.
    dir = pattern;
  }
  setenv("LOCPATH", dir.c_str(), 1);
  bool made = std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return made;
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale() {
  // Copied at once, since a later setlocale may overwrite the returned string.
  if (const char* now = std::setlocale(LC_NUMERIC, nullptr)) previous = now;
  ok = TrySystemLocales() || BuildOwnLocale();
  if (ok) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    // 0.5 must print as "0,5", so the separator is at index 1.
    ok = text[1] == ',';
  }
}

CommaDecimalLocale::~CommaDecimalLocale() {
  std::setlocale(LC_NUMERIC, previous.empty() ? "C" : previous.c_str());
}
