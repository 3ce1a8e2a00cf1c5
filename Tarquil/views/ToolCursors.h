#pragma once

// The mouse cursors of the photo views' tools, by resource name ("UC_Plus",
// "UC_PointRef", ...; names compare without regard to case): the picture
// ":/cursors/<name>.png" when the program's resources hold one, else one drawn in
// code (32 x 32, white with a black outline so that it shows on any photograph); the
// hot spot comes from the table in ToolCursors.cpp.
//
//   std::optional<QCursor> c = ToolCursors::Find("UC_Pan");

#include <optional>
#include <string>
#include <vector>

#include <QCursor>

class ToolCursors {
 public:
  // The cursor of a name; nothing for an unknown name.
  static std::optional<QCursor> Find(const std::string& name);
  // Every name of the table, as spelled there.
  static std::vector<std::string> Names();
};
