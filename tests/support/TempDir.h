#pragma once

#include <string>

// A fresh directory under the system temporary directory, removed with its contents
// when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return dir; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};
