/*
 * Reads ini text into a lookup table and edits it in place as lines. Loading runs from ReadText
 * through SplitLines, SectionOf and KeyOf into a hash map whose keys join section and key in lower
 * case; Read is one Load followed by one Find, so every call parses the file again. Write leaves
 * the map aside and changes the raw lines, so comments, blank lines and unknown text survive, then
 * passes the joined result to WriteWhole. No state is kept between calls.
 */
#include "Tarquil/framework/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The result is a view into the caller's characters and lives no longer than they do.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Only A to Z are folded, without the locale, exactly as in Lower, so Write and Find agree on
// which names are equal. Other bytes, UTF-8 included, must match as they are.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the first "]" is ignored: "[ Main ] x" gives "Main". "[]" gives an empty name,
  // which still opens a section.
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line (not a comment).
std::optional<std::string_view> KeyOf(std::string_view line, std::string_view* value = nullptr) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  // The first "=" splits the line, so " Rate = a=b " gives the key "Rate" and the value "a=b".
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  if (value) *value = Trim(t.substr(eq + 1));
  return Trim(t.substr(0, eq));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first "]" marks the boundary, because a section name read by SectionOf can't contain one.
std::string LookupName(std::string_view section, std::string_view key) {
  return Lower(section) + "]" + Lower(key);
}

// The stored text of a value: one pair of enclosing double quotes taken off.
std::string_view Unquoted(std::string_view value) {
  // The size test keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

ProfileFile::Stamp StampFrom(const struct stat& st) {
  ProfileFile::Stamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  return stamp;
}

// The whole file. Missing only when there is no file at all; a file that exists but
// cannot be opened or read to its end is unreadable, and so is anything but a regular
// file (a named pipe or a device is never opened, so it cannot block).
ProfileFile::LoadResult ReadText(const std::string& path, std::string& text,
                                 ProfileFile::Stamp* stamp = nullptr) {
  text.clear();
  struct stat before;
  if (stat(path.c_str(), &before) != 0)
    return errno == ENOENT ? ProfileFile::LoadResult::missing : ProfileFile::LoadResult::unreadable;
  if (!S_ISREG(before.st_mode)) return ProfileFile::LoadResult::unreadable;
  // Non-blocking too, should a pipe take the file's place meanwhile.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno == ENOENT ? ProfileFile::LoadResult::missing : ProfileFile::LoadResult::unreadable;
  }
  struct stat st;
  // Checked again on the descriptor, since the path may name another file than it did at the first
  // stat. The stamp then describes the file that is really read, as it was before its first byte
  // was taken.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && stamp) *stamp = StampFrom(st);
  char buffer[65536];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // Half a file is never handed out: Write would otherwise save the shortened text over the whole
  // one.
  if (!ok) text.clear();
  return ok ? ProfileFile::LoadResult::loaded : ProfileFile::LoadResult::unreadable;
}

// Lines as getline gives them, each without its "\r\n" or "\n".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Steps past the break, so a final newline adds no empty line: "a\n\nb\n" gives "a", "" and
    // "b".
    start = end + 1;
  }
  return lines;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  // Parents are made first. For "/a/b" the call for "/a" finds its slash at 0 and goes no further
  // up.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash))) {
    return false;
  }
  // EEXIST counts as success because another process may have made the directory since the stat.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a write replaces: a symbolic link's final target, so the link stays.
std::string WriteTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;  // a dangling link is replaced as before
  std::string target = real;
  std::free(real);
  return target;
}

bool WriteWhole(const std::string& linkOrPath, const std::string& text) {
  const std::string path = WriteTarget(linkOrPath);
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
  if (!MakeDirectories(dir)) return false;
  // Placed beside the target because rename can't move a file across file systems.
  std::string temp = (dir.empty() ? std::string(".") : dir) + "/.calib3-ini-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st;
  mode_t mode = 0644;
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // mkstemp creates the file for its owner only; this gives it the old file's permissions, or 0644
  // for a new file, whatever the umask.
  bool ok = fchmod(fd, mode) == 0;
  const char* p = text.data();
  size_t left = text.size();
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The calls stand before "&& ok" so that the descriptor is closed even after a failed write. The
  // data must reach the disk before the rename, or a crash could leave the name pointing at an
  // incomplete file.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool BreaksFormat(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<std::string> ProfileFile::Contents::Find(std::string_view section,
                                                       std::string_view key) const {
  // Without this test, section "a]b" with key "c" would find the setting "b]c" of section "a".
  if (section.find(']') != std::string_view::npos) return std::nullopt;  // no such section
  auto it = values.find(LookupName(Trim(section), Trim(key)));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// Follows links as ReadText does, so the result can be compared with a stamp from Load. On false,
// stamp is left unchanged.
bool ProfileFile::StampOf(const std::string& path, Stamp& stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  stamp = StampFrom(st);
  return true;
}

ProfileFile::LoadResult ProfileFile::Load(const std::string& path, Contents& contents,
                                          Stamp& stamp) {
  contents.Clear();
  stamp = Stamp{};
  std::string text;
  const LoadResult result = ReadText(path, text, &stamp);
  if (result != LoadResult::loaded) return result;
  // The first setting of a name in the file is the one read.
  std::string section;
  bool inSection = false;
  for (const std::string& line : SplitLines(text)) {
    if (auto name = SectionOf(line)) {
      section = Lower(*name);
      inSection = true;
      continue;
    }
    // Settings above the first section line belong to no section and are dropped.
    if (!inSection) continue;
    std::string_view value;
    auto k = KeyOf(line, &value);
    if (!k) continue;
    // emplace keeps an entry that is already there, so the first setting wins even when a section
    // appears twice; the later block only adds keys not seen before.
    contents.values.emplace(section + "]" + Lower(*k), std::string(Unquoted(value)));
  }
  return result;
}

std::optional<std::string> ProfileFile::Read(const std::string& path, std::string_view section,
                                             std::string_view key) {
  Contents contents;
  Stamp stamp;
  // The result can be ignored: a failed load leaves contents empty, and Find then gives nothing.
  Load(path, contents, stamp);
  return contents.Find(section, key);
}

bool ProfileFile::Write(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  if (BreaksFormat(section) || BreaksFormat(key) || BreaksFormat(value) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) {
    return false;
  }
  // Names are read without their surrounding blanks: write them so.
  section = Trim(section);
  key = Trim(key);
  // Such a line could be read back as a section or a comment instead of a setting.
  if (key.empty() || key.front() == '[' || key.front() == ';') return false;
  std::string old;
  // A missing file passes with empty text, so the new file starts from no lines.
  if (ReadText(path, old) == LoadResult::unreadable) return false;  // never lose what it holds
  std::vector<std::string> lines = SplitLines(old);

  // The value goes in as given. To keep blanks at its ends, a caller encloses it in double quotes,
  // which are taken off after trimming.
  const std::string newLine = std::string(key) + "=" + std::string(value);
  bool inSection = false;
  bool sectionFound = false;
  size_t insertAt = lines.size();  // after the last setting of the section
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (auto name = SectionOf(lines[i])) {
      // Only the first block of the name is edited. A key found only in a later block is added
      // here, and Load then reads this one first.
      if (inSection) break;  // end of our section
      inSection = SameName(*name, section) && !sectionFound;
      if (inSection) {
        sectionFound = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (auto k = KeyOf(lines[i])) {
      if (SameName(*k, key)) {
        // k points into lines[i], so the new text is built in full before the assignment replaces
        // it.
        lines[i] = std::string(*k) + "=" + std::string(value);  // the stored key keeps its case
        done = true;
      } else {
        insertAt = i + 1;
      }
    } else if (!Trim(lines[i]).empty()) {
      // Comments move the insertion point, blank lines don't: with "[A]", "x=1", "", "[B]" a new
      // key of A lands at index 2, before the blank line.
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (sectionFound) {
      lines.insert(lines.begin() + static_cast<long>(insertAt), newLine);
    } else {
      // Sets a new section apart by one blank line, unless the file is empty or already ends with
      // one.
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(newLine);
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return WriteWhole(path, text);
}
