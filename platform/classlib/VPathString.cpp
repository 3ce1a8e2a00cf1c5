/*
 * Splits a path at its last separator and at the last dot after it, and rebuilds the string from
 * those parts. Nothing is cached: every getter searches the current text, and every setter joins
 * the parts it keeps with the new one. A null argument to a setter counts as an empty string.
 */
#include "platform/classlib/VPathString.h"

#include "platform/classlib/FileHelpers.h"

VCLASS_DEFINE(VPathString, VString)

namespace {

// Position just after the last separator (0 when none).
std::size_t fileStart(const std::string& p) {
  std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? 0 : k + 1;
}

// Position of the extension's dot within the file name, or npos.
std::size_t dotPos(const std::string& p) {
  std::size_t start = fileStart(p);
  std::size_t k = p.rfind('.');
  // A dot inside a directory is no extension: in "C:/a.b/file" the dot is at 4 but the file name
  // starts at 7.
  if (k == std::string::npos || k < start) return std::string::npos;
  return k;
}

}  // namespace

VString VPathString::directory() const { return VString(str().substr(0, fileStart(str()))); }

VString VPathString::name() const {
  const std::string& p = str();
  std::size_t start = fileStart(p);
  std::size_t dot = dotPos(p);
  // For "C:\photos\grid01.TIF" start is 10 and dot is 16, giving the six characters of "grid01".
  return VString(p.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
}

VString VPathString::extension() const {
  std::size_t dot = dotPos(str());
  return VString(dot == std::string::npos ? std::string() : str().substr(dot + 1));
}

VString VPathString::fileName() const { return VString(str().substr(fileStart(str()))); }

void VPathString::setDirectory(const char* dir) {
  std::string d = dir ? dir : "";
  // An empty directory gets no separator, which would turn a relative name into a rooted path.
  if (!d.empty() && d.back() != '/' && d.back() != '\\') d += '/';
  str() = d + fileName().str();
}

void VPathString::setName(const char* newName) {
  std::string ext = extension().str();
  // An empty extension does not tell "a" from "a.", so the dot is looked up separately and a
  // trailing one survives.
  bool hasDot = dotPos(str()) != std::string::npos;
  str() = directory().str() + (newName ? newName : "") + (hasDot ? "." + ext : std::string());
}

void VPathString::setExtension(const char* ext) {
  std::string e = ext ? ext : "";
  // One leading dot is dropped, so "tif" and ".tif" give the same result.
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  str() = directory().str() + name().str() + (e.empty() ? std::string() : "." + e);
}

void VPathString::setFileName(const char* fileName) { str() = directory().str() + (fileName ? fileName : ""); }

VPathString VPathString::makeTempName(const char* dir, const char* prefix) {
  return VPathString(classlib::MakeTempFile(dir ? dir : "", prefix ? prefix : ""));
}
