#pragma once

// The mouse cursors of the photo views' tools, by resource name ("UC_Plus",
// "UC_PointRef", ...; names compare without regard to case). They are drawn in code:
// a 32 x 32 picture, white with a black outline so that it shows on any photograph,
// with its hot spot from the table in ToolCursors.cpp.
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
