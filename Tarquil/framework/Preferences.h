#pragma once

// The program's settings: one private-profile file, "calib3.ini", read and written by
// section and key. Every reader passes its default; a missing file, section or key,
// and a number or colour setting whose text is not one, give that default. A null
// section means "General". The parsed file is kept and parsed again only when the file
// changes (its size, modification time or the file itself), so a change made by another
// program is seen at the next read; every write reaches the disk at once. Numbers are written and read with a decimal point
// in every locale.
//
//   int n = preferences->GetInt("MinimumImages", 6);
//   preferences->WriteString("Project1", path.c_str(), "RecentProjects");
//
// A bare file name lives in $XDG_CONFIG_HOME/calib3/ (default ~/.config/calib3/); a
// name with a "/" is used as it is.

#include <memory>
#include <optional>
#include <string>

#include "Tarquil/framework/Colour.h"
#include "Tarquil/framework/ProfileFile.h"
#include "Tarquil/framework/Settings.h"
#include "platform/classlib/VObject.h"

class Preferences : public VObject {
  VCLASS_DECLARE(Preferences);

 public:
  Preferences() = default;
  explicit Preferences(const char* fileName);
  ~Preferences() override;

  void SetFile(const char* fileName);
  // The full path of the file (empty without a name).
  const std::string& GetPath() const { return path; }

  // The stored text; an empty text for a key stored with an empty value.
  std::string GetString(const char* key, const char* defaultText, const char* section = nullptr) const;
  int GetInt(const char* key, int defaultValue, const char* section = nullptr) const;
  double GetDouble(const char* key, double defaultValue, const char* section = nullptr) const;
  // Nine digits, red first ("255000000" is red); a component above 255 reads as 255.
  Colour GetColour(const char* key, const Colour& defaultColour, const char* section = nullptr) const;
  Colour& GetColour(Colour& result, const char* key, const Colour& defaultColour,
                    const char* section = nullptr) const;

  // Write and flush; 1 when the file was written, else 0 (not reported further).
  int WriteString(const char* key, const char* value, const char* section = nullptr) const;
  int WriteInt(const char* key, int value, const char* section = nullptr) const;
  int WriteDouble(const char* key, double value, const char* section = nullptr) const;

  // A setting of the table in Settings.h; index fills a numbered key ("Project%d").
  std::string Get(const StringSetting& setting, int index = 0) const;
  int Get(const IntSetting& setting, int index = 0) const;
  double Get(const DoubleSetting& setting, int index = 0) const;
  int Write(const StringSetting& setting, const char* value, int index = 0) const;
  int Write(const IntSetting& setting, int value, int index = 0) const;
  int Write(const DoubleSetting& setting, double value, int index = 0) const;
  // The section's name (a string-table text for Image and Export3D) and a key with its
  // number filled in.
  static std::string SectionName(const SettingSection& section);
  static std::string KeyName(const char* key, int index);

  // Text forms of the values ("%d", six decimals, "%03u%03u%03u"), locale-independent.
  static std::string IntText(int value);
  static std::string DoubleText(double value);
  static std::string ColourText(const Colour& colour);

 private:
  std::optional<std::string> Read(const char* key, const char* section) const;

  std::unique_ptr<std::string> prefFile;  // the name as given
  std::string path;
  // The file as last parsed, valid while its stamp stands.
  mutable ProfileFile::Contents contents;
  mutable ProfileFile::Stamp stamp;
  mutable bool parsed = false;
};
VCLASS_EXTERN(Preferences);

// The one settings object of the program (made by the main routine), or null.
extern Preferences* preferences;

// The display colour of a colour number of the settings: 1 yellow, 2 grey, 3 dark
// grey, 4 blue, 5 green, 6 cyan, 7 red, 8 magenta, 15 white, any other black.
Colour ColorFromIndex(int index);
