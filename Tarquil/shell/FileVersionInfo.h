#pragma once

// Version information of program files, in place of the version resources of the
// system the program came from: the running program's own file carries the version
// the build gives it (CALIB3_VERSION); no other file has any.
//
//   std::string path = FileVersionInfo::ProgramPath(FileVersionInfo::CommandLine());
//   if (FileVersionInfo::GetSize(path) > 0)
//     version = FileVersionInfo::Query(path, FileVersionInfo::kFileVersionKey);

#include <string>

class FileVersionInfo {
 public:
  // The file version in the US English string table (code page 1252).
  static constexpr const char* kFileVersionKey = "\\StringFileInfo\\040904E4\\FileVersion";

  // The size of the file's version information; 0 when it has none.
  static int GetSize(const std::string& path);
  // The value of key in the file's version information; empty when there is none.
  static std::string Query(const std::string& path, const std::string& key);

  // The process's command line: the program and its arguments separated by blanks,
  // each one that holds a blank in double quotes.
  static std::string CommandLine();
  // The program file of a command line: its first token, which ends at the closing
  // double quote when the line starts with one, else at the first blank.
  static std::string ProgramPath(const std::string& commandLine);
  // The version the build gives the program (may be empty).
  static std::string BuildVersion();
};
