/*
 * Reads and writes typed settings as text in a profile file. Typed getters go through Read, which
 * compares the file's stamp with that of the parsed copy and loads the file again when they
 * differ; the getter then converts the text or falls back to its default. Typed writers turn the
 * value into text and go through WriteString, which drops the parsed copy. The table-driven Get
 * and Write first build section and key names, then use the same path. SetFile must have given a
 * name before any read or write.
 */
#include "Tarquil/framework/Preferences.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/ProfileFile.h"

VCLASS_DEFINE(Preferences, VObject)

Preferences* preferences = nullptr;

namespace {

const char* SectionOrGeneral(const char* section) {
  return section && *section ? section : "General";
}

// Picks the folder in the order XDG_CONFIG_HOME, HOME, current directory. XDG_CONFIG_HOME counts
// only when it is absolute; a relative value is passed over. With HOME=/home/u and no
// XDG_CONFIG_HOME, "calib3.ini" becomes /home/u/.config/calib3/calib3.ini.
std::string ResolvePath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".";
  }
  return base + "/calib3/" + name;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A leading integer (sign and digits, as atol reads it), or nothing.
template <class T>
bool LeadingInteger(std::string_view s, T& out) {
  s = SkipBlanks(s);
  // from_chars accepts a minus sign but no plus sign, so a plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Parsing stops at the first character that does not fit, so "8 photos" gives 8. Text without
  // digits, or a number too large for T, fails and the caller uses its default.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end != s.data();
}

// A leading finite decimal number (as atof reads it, with a point in every locale).
bool LeadingDouble(std::string_view s, double& out) {
  s = SkipBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars would also take "inf", "nan" and a second minus sign; requiring a digit or a point
  // here turns them away.
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  if (ec != std::errc() || end == s.data() || !std::isfinite(out)) return false;
  if (negative) out = -out;
  return true;
}

}  // namespace

Preferences::Preferences(const char* fileName) { SetFile(fileName); }

Preferences::~Preferences() = default;

void Preferences::SetFile(const char* fileName) {
  // The parsed copy belongs to the previous file and must not answer for the new one.
  parsed = false;
  if (!fileName) {
    prefFile.reset();
    path.clear();
    return;
  }
  // A null prefFile is the sign that no name was given; Read and WriteString assert on it.
  prefFile = std::make_unique<std::string>(fileName);
  path = ResolvePath(*prefFile);
  parsed = false;
}

std::string Preferences::IntText(int value) { return std::to_string(value); }

std::string Preferences::DoubleText(double value) {
  // The longest result is about 317 characters: a sign, 309 digits before the point, the point and
  // six decimals.
  char buffer[400];
  // Six decimals are kept, so 5e-06 is stored as 0.000005 while 4e-07 becomes 0.000000. An
  // infinity is written as "inf", which LeadingDouble later refuses, so it reads back as the
  // default.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

std::string Preferences::ColourText(const Colour& colour) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%03u%03u%03u", unsigned{colour.Red()},
                unsigned{colour.Green()}, unsigned{colour.Blue()});
  return buffer;
}

// Returns the stored text, or nothing when the file, section or key is absent. Each call stats the
// file but parses it only when needed; the cache members are mutable so that this works in a const
// method.
std::optional<std::string> Preferences::Read(const char* key, const char* section) const {
  CALIB3_ASSERT_IN(prefFile, "PREFRNCS");
  ProfileFile::Stamp now;
  // Forgetting the copy here means that a file which reappears is parsed again, even with an equal
  // stamp.
  if (!ProfileFile::StampOf(path, now)) {
    parsed = false;  // no file: every setting has its default
    return std::nullopt;
  }
  if (!parsed || !(now == stamp)) {
    // On failure parsed stays false, so the next read tries to load again.
    parsed = ProfileFile::Load(path, contents, stamp) == ProfileFile::LoadResult::loaded;
    if (!parsed) return std::nullopt;
  }
  return contents.Find(SectionOrGeneral(section), key ? key : "");
}

std::string Preferences::GetString(const char* key, const char* defaultText,
                                   const char* section) const {
  std::optional<std::string> stored = Read(key, section);
  // A key stored with an empty value gives the empty text, not the default.
  return stored ? *stored : std::string(defaultText ? defaultText : "");
}

int Preferences::GetInt(const char* key, int defaultValue, const char* section) const {
  std::optional<std::string> stored = Read(key, section);
  int value = 0;
  return stored && LeadingInteger(*stored, value) ? value : defaultValue;
}

double Preferences::GetDouble(const char* key, double defaultValue, const char* section) const {
  std::optional<std::string> stored = Read(key, section);
  double value = 0.0;
  return stored && LeadingDouble(*stored, value) ? value : defaultValue;
}

Colour& Preferences::GetColour(Colour& result, const char* key, const Colour& defaultColour,
                               const char* section) const {
  std::optional<std::string> stored = Read(key, section);
  // Wider than int so that overlong digit strings still parse; the remainders below then use the
  // last nine digits.
  long long v = 0;
  if (!stored || !LeadingInteger(*stored, v) || v < 0) {
    result = defaultColour;
    return result;
  }
  // Three digits can hold up to 999, so 300000000 gives red 300, capped to 255.
  auto component = [](long long c) { return static_cast<std::uint8_t>(c > 255 ? 255 : c); };
  // Works on the number, not on digit positions, so missing leading zeros do no harm: "255" is
  // blue 255, and 010020030 splits into 10, 20 and 30.
  result.Red() = component(v / 1000000 % 1000);
  result.Green() = component(v / 1000 % 1000);
  result.Blue() = component(v % 1000);
  return result;
}

Colour Preferences::GetColour(const char* key, const Colour& defaultColour,
                              const char* section) const {
  Colour result;
  GetColour(result, key, defaultColour, section);
  return result;
}

int Preferences::WriteString(const char* key, const char* value, const char* section) const {
  CALIB3_ASSERT_IN(prefFile, "PREFRNCS");
  // Cleared whether or not the write succeeds, so the next read does not depend on the stamp
  // having changed.
  parsed = false;  // the next read parses what was written
  return ProfileFile::Write(path, SectionOrGeneral(section), key ? key : "", value ? value : "")
             ? 1
             : 0;
}

int Preferences::WriteInt(const char* key, int value, const char* section) const {
  return WriteString(key, IntText(value).c_str(), section);
}

int Preferences::WriteDouble(const char* key, double value, const char* section) const {
  return WriteString(key, DoubleText(value).c_str(), section);
}

// Without a fixed name the section follows the string table's current text, so reads and writes
// must use the same language to meet.
std::string Preferences::SectionName(const SettingSection& section) {
  return section.name ? std::string(section.name) : LoadText(section.stringId);
}

// The key serves as a format only if it contains "%d", so "Project%d" with 3 gives "Project3".
// Other keys are returned as they are and index is ignored. A numbered key must hold no further
// conversions.
std::string Preferences::KeyName(const char* key, int index) {
  return std::string_view(key).find("%d") == std::string_view::npos ? std::string(key)
                                                                      : FormatText(key, index);
}

std::string Preferences::Get(const StringSetting& s, int index) const {
  // The temporary strings live until the end of the full expression, so their c_str() pointers
  // stay valid throughout the call.
  return GetString(KeyName(s.key, index).c_str(), s.defaultValue, SectionName(s.section).c_str());
}

int Preferences::Get(const IntSetting& s, int index) const {
  return GetInt(KeyName(s.key, index).c_str(), s.defaultValue, SectionName(s.section).c_str());
}

double Preferences::Get(const DoubleSetting& s, int index) const {
  return GetDouble(KeyName(s.key, index).c_str(), s.defaultValue, SectionName(s.section).c_str());
}

int Preferences::Write(const StringSetting& s, const char* value, int index) const {
  return WriteString(KeyName(s.key, index).c_str(), value, SectionName(s.section).c_str());
}

int Preferences::Write(const IntSetting& s, int value, int index) const {
  return WriteInt(KeyName(s.key, index).c_str(), value, SectionName(s.section).c_str());
}

int Preferences::Write(const DoubleSetting& s, double value, int index) const {
  return WriteDouble(KeyName(s.key, index).c_str(), value, SectionName(s.section).c_str());
}

Colour ColorFromIndex(int index) {
  switch (index) {
    case 1:
      return Colour(255, 255, 0);
    case 2:
      return Colour(127, 127, 127);
    case 3:
      return Colour(110, 110, 110);
    case 4:
      return Colour(0, 0, 255);
    case 5:
      return Colour(0, 255, 0);
    case 6:
      return Colour(0, 255, 255);
    case 7:
      return Colour(255, 0, 0);
    case 8:
      return Colour(255, 0, 255);
    // Numbers 9 to 14 have no case of their own and come out black, as do 0 and negative numbers.
    case 15:
      return Colour(255, 255, 255);
    default:
      return Colour(0, 0, 0);
  }
}
