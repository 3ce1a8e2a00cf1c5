/*
 * Keeps one reader pointer per type string in a process-wide map, which Install changes and
 * Installed searches.
 */
#include "Tarquil/model/ShapeFileReader.h"

#include <map>

namespace {

std::map<std::string, const ShapeFileReader*>& Readers() {
  // A function-local static is built on first use, so Install works even during static
  // initialization.
  static std::map<std::string, const ShapeFileReader*> readers;
  return readers;
}

}  // namespace

const ShapeFileReader* ShapeFileReader::Installed(const std::string& type) {
  auto found = Readers().find(type);
  return found == Readers().end() ? nullptr : found->second;
}

const ShapeFileReader* ShapeFileReader::Install(const std::string& type, const ShapeFileReader* reader) {
  const ShapeFileReader* previous = Installed(type);
  if (reader) {
    Readers()[type] = reader;
  } else {
    Readers().erase(type);
  }
  return previous;
}
