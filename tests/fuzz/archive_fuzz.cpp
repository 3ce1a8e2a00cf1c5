// libFuzzer target: the object-archive reader on arbitrary bytes must never crash,
// leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VDictionary.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VPathString.h"
#include "platform/classlib/VSet.h"
#include "platform/classlib/VString.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  if (size == 0) return 0;

  // The first byte picks the reader's starting mode and what to read into.
  const std::uint8_t how = data[0];
  VArchiver a(data + 1, size - 1);
  a.setKeepCreated(true);
  a.setTextMode(how & 1);

  VOrdCollect coll;
  VDictionary dict;
  VSet set;
  VString str;
  VObject* into = nullptr;
  switch ((how >> 1) & 7) {
    case 1: into = &coll; break;
    case 2: into = &dict; break;
    case 3: into = &set; break;
    case 4: into = &str; break;
    default: break;
  }
  VObject* top = a.getObject(into);
  if (top) {
    // Walk what was read.
    if (auto* c = dynamic_cast<VCollection*>(top)) {
      for (int i = 0; i < c->count(); ++i) {
        if (VObject* e = c->idAt(i)) (void)e->hash();
      }
    }
  }
  // Scalars after the first record.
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
  a.getObject(nullptr);
  // Every object the archiver made is deleted once with the archiver (collections do
  // not own their elements).
  return 0;
}
