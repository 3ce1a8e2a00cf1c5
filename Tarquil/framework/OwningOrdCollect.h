#pragma once

// An ordered collection that owns its elements: it deletes them when it is destroyed
// and before it reads new ones from an archive. It is archived as, and reports the
// class of, a plain VOrdCollect. It cannot be copied (two owners).

#include "platform/classlib/VOrdCollect.h"

class OwningOrdCollect : public VOrdCollect {
 public:
  OwningOrdCollect() = default;
  OwningOrdCollect(const OwningOrdCollect&) = delete;
  OwningOrdCollect& operator=(const OwningOrdCollect&) = delete;
  ~OwningOrdCollect() override;

  // Refused (false): the elements would get two owners.
  bool copyFrom(const VObject* other) override;
  void getFrom(VArchiver& archiver) override;
};
