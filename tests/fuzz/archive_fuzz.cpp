// libFuzzer target: the object-archive reader on arbitrary bytes must never crash,
// leak or read out of bounds, and a failed read must free what it made.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VAssoc.h"
#include "platform/classlib/VBool.h"
#include "platform/classlib/VContainer.h"
#include "platform/classlib/VDictionary.h"
#include "platform/classlib/VFile.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VPathString.h"
#include "platform/classlib/VPointArray.h"
#include "platform/classlib/VSet.h"
#include "platform/classlib/VStack.h"
#include "platform/classlib/VStream.h"
#include "platform/classlib/VString.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/ClassLibTree.h"

namespace {

// The class library's own archivable classes: the program's classes have targets of
// their own (camera, project).
bool IsLibraryClass(const VClassRecord* cls) {
  static const char* const names[] = {"VObjArray", "VOrdCollect", "VStack",     "VSet",    "VDictionary",
                                      "VAssoc",    "VIntAssoc",   "VString",    "VPathString", "VContainer",
                                      "VPointArray", "VBool",     "VStream",    "VFile"};
  for (const char* n : names) {
    if (std::strcmp(cls->name(), n) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  if (size == 0) return 0;

  // The first byte picks the reader's starting mode, what to read into and what the
  // place expects.
  const std::uint8_t how = data[0];
  VArchiver a(data + 1, size - 1);
  a.setTextMode(how & 1);
  a.setClassFilter(&IsLibraryClass);

  VOrdCollect coll;
  VDictionary dict;
  VSet set;
  VString str;
  VStack stack;
  VPointArray points;
  VStream stream;
  VObject* into = nullptr;
  switch ((how >> 1) & 7) {
    case 1: into = &coll; break;
    case 2: into = &dict; break;
    case 3: into = &set; break;
    case 4: into = &str; break;
    case 5: into = &stack; break;
    case 6: into = &points; break;
    case 7: into = &stream; break;
    default: break;
  }
  const VClassRecord* expected = nullptr;
  switch ((how >> 4) & 3) {
    case 1: expected = VCollectionCls; break;
    case 2: expected = VContainerCls; break;
    case 3: expected = VStringCls; break;
    default: break;
  }
  VObject* top = a.getObject(into, expected);
  if (top) {
    // Walk what was read.
    if (auto* c = dynamic_cast<VCollection*>(top)) {
      for (int i = 0; i < c->count(); ++i) {
        if (VObject* e = c->idAt(i)) (void)e->hash();
      }
    }
    if (auto* p = dynamic_cast<VPointArray*>(top)) {
      for (int i = 0; i < p->count(); ++i) (void)p->at(i);
    }
  }
  // Scalars and a second record after the first.
  std::int32_t l = 0;
  double d = 0;
  std::string s;
  char buf[8];
  a.getLong(l);
  a.getDouble(d);
  a.getString(s);
  a.getString(buf, sizeof buf);
  char* owned = nullptr;
  if (a.getString(owned)) delete[] owned;
  VObject* second = a.getObject(nullptr);
  // The second record may refer back into the first.
  DeleteClassLibTree({top, second}, into, [&a](const VObject* o) { return a.wasReadInto(o); });
  return 0;
}
