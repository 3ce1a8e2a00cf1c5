#pragma once

#include "Tarquil/views/StatusContents.h"
#include "platform/classlib/VString.h"

// Status contents of one plain text, kept until SetText replaces it.
class TextStatusBar : public StatusContents {
  VCLASS_DECLARE(TextStatusBar);

 public:
  TextStatusBar() = default;  // empty
  explicit TextStatusBar(const VString& text);

  // One entry: a copy of the text at x 13.
  void SetText(const VString& text);
  // Makes the entries valid and changes nothing else.
  void BuildContents() override;
};
VCLASS_EXTERN(TextStatusBar);
