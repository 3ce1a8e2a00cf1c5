/*
 * Shortens a path by putting "..." in place of its leading directories. The path is split into
 * drive, directory and file name; then the longest run of trailing directories that fits is put
 * back between the dots and the name.
 */
#include "Tarquil/shell/ShortPathString.h"

#include <cctype>
#include <algorithm>

VCLASS_DEFINE(ShortPathString, VPathString)

ShortPathString::~ShortPathString() = default;

VString& ShortPathString::Shorten(VString& result, int maxChars) const {
  const std::string path = gets();
  const int limit = maxChars - 1;
  if (static_cast<int>(path.size()) < limit) {
    result = path;
    return result;
  }
  // Old paths may use "\"; otherwise "/".
  const char sep = path.find('/') == std::string::npos && path.find('\\') != std::string::npos
                       ? '\\' : '/';
  std::string drive;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    drive = path.substr(0, 2);
  size_t last = path.rfind(sep);
  std::string dirWithDrive = last == std::string::npos ? std::string() : path.substr(0, last);
  // Without a separator dirWithDrive is empty, and substr beyond its end would throw.
  std::string directory = dirWithDrive.substr(std::min(drive.size(), dirWithDrive.size()));
  std::string fileName = last == std::string::npos ? path : path.substr(last + 1);

  std::string out;
  if (static_cast<int>(drive.size() + fileName.size()) < limit) {
    if (dirWithDrive + sep + fileName != path) fileName.clear();  // the path names a directory
    out = drive + sep + "...";
    // For the 35-character sample path and maxChars 30, room is 30 - (4 + 10 + 2) = 14. The tails
    // measure 24, 17 and 5, so "/set1" is the first to fit.
    int room = maxChars - static_cast<int>(out.size() + fileName.size() + 2);
    if (directory.find(sep) != std::string::npos) {
      for (size_t i = directory.find(sep); i != std::string::npos; i = directory.find(sep, i + 1)) {
        if (static_cast<int>(directory.size() - i) < room) {
          out += directory.substr(i);
          break;
        }
      }
    }
    if (!fileName.empty()) out += sep + fileName;
  } else {
    // A negative length would turn into a huge one and keep the whole name.
    out = fileName.substr(0, std::max(0, limit));
  }
  result = out;
  return result;
}
