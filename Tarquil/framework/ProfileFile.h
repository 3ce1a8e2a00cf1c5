#pragma once

// Private-profile (ini) files: "[section]" lines open sections, "key=value" lines
// hold the settings. Section and key lookup ignores ASCII case; names keep the case
// they were first written with. Every write rewrites the file through a temporary
// file in the same directory, flushed to disk and renamed over the old one, so the
// file is always whole. Names given are taken without surrounding blanks, as the
// names in the file are read. A file that exists but cannot be read is never written over.

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class ProfileFile {
 public:
  // What identifies one state of a file: a rename over it, a change of its size or of
  // its modification time give another stamp.
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Stamp& o) const {
      return device == o.device && inode == o.inode && size == o.size &&
             modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
  };

  // The settings of a file, parsed once: the value Read would give for each section
  // and key present.
  class Contents {
   public:
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    void Clear() { values.clear(); }
    size_t Size() const { return values.size(); }

   private:
    friend class ProfileFile;
    std::unordered_map<std::string, std::string> values;  // "section]key" lower-cased
  };

  enum class LoadResult { missing, unreadable, loaded };
  // Reads and parses the whole file; missing when there is no file, unreadable when it
  // exists but cannot be read (contents then empty). The stamp is the file's as read.
  static LoadResult Load(const std::string& path, Contents& contents, Stamp& stamp);
  // The stamp of the file as it is now; false when it cannot be had (no file).
  static bool StampOf(const std::string& path, Stamp& stamp);

  // The value of key in section, trimmed of blanks (and of one pair of enclosing
  // double quotes); nothing when the file, the section or the key is missing.
  static std::optional<std::string> Read(const std::string& path, std::string_view section,
                                         std::string_view key);

  // Sets key in section to value, adding the section and the key when missing. The
  // file's directory is made when missing. False when the file cannot be written, or
  // when a name or the value would break the format (line breaks, "=" in a key, "]"
  // in a section), or when the file exists but cannot be read whole; the old file is
  // then left as it was.
  static bool Write(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);
};
