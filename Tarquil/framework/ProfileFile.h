#pragma once

// Private-profile (ini) files: "[section]" lines open sections, "key=value" lines
// hold the settings. Section and key lookup ignores ASCII case; names keep the case
// they were first written with. Every write rewrites the file through a temporary
// file in the same directory, flushed to disk and renamed over the old one, so the
// file is always whole. Nothing is cached: each call reads the file.

#include <optional>
#include <string>
#include <string_view>

class ProfileFile {
 public:
  // The value of key in section, trimmed of blanks (and of one pair of enclosing
  // double quotes); nothing when the file, the section or the key is missing.
  static std::optional<std::string> Read(const std::string& path, std::string_view section,
                                         std::string_view key);

  // Sets key in section to value, adding the section and the key when missing. The
  // file's directory is made when missing. False when the file cannot be written, or
  // when a name or the value would break the format (line breaks, "=" in a key, "]"
  // in a section); the old file is then left as it was.
  static bool Write(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);
};
