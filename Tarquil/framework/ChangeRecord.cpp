/*
 * Passes undo, commit and cover requests to the functions bound to the client, which must be set;
 * an empty covers function gives 0, so ChangeAgent keeps both records.
 */
#include "Tarquil/framework/ChangeRecord.h"

#include "Tarquil/framework/Assertions.h"

VCLASS_DEFINE(ChangeRecord, VObject)

ChangeRecord::~ChangeRecord() = default;

int ChangeRecord::Undo() {
  CALIB3_RUNTIME_ASSERT_IN(client, "CHNGRCRD");
  return undo ? undo(this) : 0;
}

int ChangeRecord::Commit() {
  CALIB3_RUNTIME_ASSERT_IN(client, "CHNGRCRD");
  return commit ? commit(this) : 0;
}

int ChangeRecord::Covers(ChangeRecord* older) {
  CALIB3_RUNTIME_ASSERT_IN(client, "CHNGRCRD");
  return covers ? covers(this, older) : 0;
}
