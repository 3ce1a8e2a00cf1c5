#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Small file-system queries on paths as they are given (no search path).
namespace classlib {

bool FileExists(const std::string& path);       // an existing regular file
bool DirectoryExists(const std::string& path);
// Size in bytes; -1 when the file cannot be examined.
std::int64_t FileSize(const std::string& path);
// Last modification time; 0 when the file cannot be examined.
std::time_t FileModificationTime(const std::string& path);
// Free bytes for an unprivileged user on the file system holding `path` (a file or a
// directory; "" means the current directory); 0 when the query fails.
double FreeDiskSpace(const std::string& path = "");
// The system temporary directory ($TMPDIR, else /tmp), with a trailing '/'.
std::string TempDirectory();
// Makes a new empty file with a unique name "<dir>/<prefix>XXXXXX<suffix>" (mkstemp)
// and returns its path; "" when it cannot be made. `dir` "" means TempDirectory().
std::string MakeTempFile(const std::string& dir = "", const std::string& prefix = "calib3",
                         const std::string& suffix = "");
bool RemoveFile(const std::string& path);

}  // namespace classlib
