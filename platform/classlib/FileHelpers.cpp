/*
 * Wraps POSIX calls that examine a path or make and remove files. A failed system call comes back
 * as a plain value: false, -1, 0 or an empty string. Nothing is cached, so an answer holds only
 * for the moment of the call.
 */
#include "platform/classlib/FileHelpers.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace classlib {

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::time_t FileModificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

double FreeDiskSpace(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return 0.0;
  // Both factors become double first, so the product cannot overflow an integer type.
  return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  // An unset, empty or non-directory TMPDIR gives /tmp, so dir is not empty when back() is called.
  std::string dir = (t && *t && DirectoryExists(t)) ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string MakeTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  std::string d = dir.empty() ? TempDirectory() : dir;
  if (d.back() != '/') d += '/';
  std::string pattern = d + prefix + "XXXXXX" + suffix;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkstemps overwrites the six X's in buf and finds them by the suffix length, 4 for ".tmp".
  int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return std::string();
  ::close(fd);
  return std::string(buf.data());
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace classlib
