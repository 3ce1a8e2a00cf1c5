#include "resources/StringTable.h"

// Placeholder until the tables are compiled in.
namespace calib3 {

const char* StringTableLookup(int) { return nullptr; }
void StringTableSetLanguage(const char*) {}

}  // namespace calib3
