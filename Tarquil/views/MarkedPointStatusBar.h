#pragma once

#include <string>

#include "Tarquil/views/StatusContents.h"
#include "platform/classlib/VString.h"

class MarkedPoint;
class Project;

// Status contents of a mark: its point's id, the image position, the residual against
// the point's projection, the point's 3-D tightness and on how many photographs it is
// marked.
class MarkedPointStatusBar : public StatusContents {
  VCLASS_DECLARE(MarkedPointStatusBar);

 public:
  MarkedPointStatusBar();  // no mark
  // Watches the mark; neither is owned. Both are required (fatal assertion).
  MarkedPointStatusBar(MarkedPoint* mark, Project* project);

  // Shows another mark: rebuilds and watches it. The caller repaints the bar.
  void SetMarkedPoint(MarkedPoint* mark);
  MarkedPoint* GetMarkedPoint() const { return markedPoint; }

  // Without a mark a fatal assertion.
  void BuildContents() override;

  // The line: `format` (string 838) filled with id, x, y, the residual, the tightness
  // and the included count; when included < all, string 976 with the unused count
  // follows after a blank.
  static std::string FormatLine(const char* format, long id, float x, float y, float rx, float ry,
                                float tightness, int included, int all);

 private:
  VString format;
  MarkedPoint* markedPoint = nullptr;
  Project* project = nullptr;
};
VCLASS_EXTERN(MarkedPointStatusBar);
