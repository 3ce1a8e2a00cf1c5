// libFuzzer target: the settings file reader and writer on arbitrary bytes. Besides never
// crashing, a write must keep every other setting: each key that read before a write reads
// the same after it (the written one reads its new value), in the settings object that
// keeps the parsed file and in a fresh one; a refused write leaves the file as it was.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tarquil/framework/Preferences.h"
#include "Tarquil/framework/ProfileFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr const char* kAbsent = "\x01" "absent";

struct Setting {
  std::string section, key, value;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Section and key names as the settings calls see them (up to a zero byte).
std::string AsCalled(const std::string& s) { return s.substr(0, s.find('\0')); }

// Names that look like settings, found by a plain scan of the bytes.
std::vector<Setting> Candidates(const std::string& text) {
  std::vector<Setting> found;
  std::string section;
  size_t start = 0;
  while (start < text.size() && found.size() < 64) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      section = AsCalled(Trimmed(line.substr(1, line.find(']') - 1)));
    } else if (size_t eq = line.find('='); eq != std::string::npos && !line.empty() && line[0] != ';') {
      const std::string key = AsCalled(Trimmed(line.substr(0, eq)));
      if (!key.empty() && !section.empty()) found.push_back({section, key, ""});
    }
  }
  return found;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names match ignoring case and surrounding blanks.
std::string Name(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos || b < a ? std::string() : Lower(s.substr(a, b - a + 1));
}

bool Same(const Setting& a, const std::string& section, const std::string& key) {
  return Name(a.section) == Name(section) && Name(a.key) == Name(key);
}

// Every candidate reads as recorded, except the one just written.
void CheckKept(const Preferences& kept, const std::string& path, const std::vector<Setting>& settings,
               const std::string& section, const std::string& key, const std::string& value) {
  Preferences fresh(path.c_str());
  for (const Setting& s : settings) {
    const bool written = Same(s, section, key);
    const std::string expected = written ? value : s.value;
    if (kept.GetString(s.key.c_str(), kAbsent, s.section.c_str()) != expected) __builtin_trap();
    if (fresh.GetString(s.key.c_str(), kAbsent, s.section.c_str()) != expected) __builtin_trap();
  }
  if (kept.GetString(key.c_str(), kAbsent, section.c_str()) != value) __builtin_trap();
}

void WriteAndCheck(const Preferences& prefs, const std::string& path, std::vector<Setting>& settings,
                   const std::string section, const std::string key, const std::string& value) {
  const std::string before = ReadBytes(path);
  if (prefs.WriteString(key.c_str(), value.c_str(), section.c_str())) {
    CheckKept(prefs, path, settings, section, key, value);
    for (Setting& s : settings)
      if (Same(s, section, key)) s.value = value;
    settings.push_back({section, key, value});
  } else if (ReadBytes(path) != before) {
    __builtin_trap();  // a refused write changed the file
  }
}

// The file lives on a memory file system where there is one: each write is flushed to
// disk, and a busy disk's flush is not the reader's slowness.
std::string SettingsPath(const std::uint8_t* data, std::size_t size) {
  static std::string dir = [] {
    char tmpl[] = "/dev/shm/calib3-settings-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    return made ? std::string(made) : std::string();
  }();
  if (dir.empty()) return calib3::fuzz::WriteScratchFile("calib3.ini", data, size);
  const std::string path = dir + "/calib3.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  calib3::fuzz::ScratchDir();
  const std::string path = SettingsPath(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);

  Preferences prefs(path.c_str());
  std::vector<Setting> settings = Candidates(text);
  for (Setting& s : settings) {
    s.value = prefs.GetString(s.key.c_str(), kAbsent, s.section.c_str());
    // The parsed copy and a plain read agree.
    const auto plain = ProfileFile::Read(path, s.section, s.key);
    if (s.value != plain.value_or(kAbsent) && !s.section.empty()) __builtin_trap();
  }
  (void)prefs.GetInt("MinimumImages", 6);
  (void)prefs.GetDouble("DXFTextThreshold", 0.02);
  (void)prefs.GetColour("NormalColor", Colour(1, 2, 3), "Colors");

  // A new key, then a new value for a key of the file.
  WriteAndCheck(prefs, path, settings, "RecentProjects", "Project1", "/photos/grid.qrj");
  if (!settings.empty()) {
    const Setting s = settings[size % settings.size()];
    WriteAndCheck(prefs, path, settings, s.section, s.key, "rewritten");
  }
  return 0;
}
