/*
 * Checks the archiver from both sides: objects are written and their exact bytes compared, and
 * written, hand-built or damaged streams are read back. A record opens with A (text) or B
 * (binary), then c and a class name, C and a class index, or O and an object index; o or t
 * (tracked or not) comes before the body, and a lone 0 is a null object. Indexes in raw bytes
 * count from 0, while ArchiveBytes::Back counts from 1. ClassLibErrorRecorder collects the
 * messages a read reports, and the Counted class shows through its instance count whether a failed
 * read freed what it made.
 */
#include "platform/classlib/VArchiver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <cstring>
#include <stdexcept>

#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VBool.h"
#include "platform/classlib/VContainer.h"
#include "platform/classlib/VDictionary.h"
#include "platform/classlib/VFile.h"
#include "platform/classlib/VPointArray.h"
#include "platform/classlib/VStack.h"
#include "platform/classlib/VStream.h"
#include "platform/classlib/VObjArray.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VPathString.h"
#include "platform/classlib/VSet.h"
#include "platform/classlib/VString.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ClassLibErrorRecorder.h"
#include "tests/support/ClassLibTree.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const VArchiver& a) { return std::string(a.buffer().begin(), a.buffer().end()); }

// The form a long takes in binary mode, lowest byte first: le(2) is 02 00 00 00.
std::string le(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

// A list holding the same string twice. The list is object 0 and writes its count of 2, then its
// array, object 1, with a size of 2; the first slot is the whole string, object 2, and the second
// is just BO with index 2.
const std::string kWorkedExample = std::string("Bc") + "VOrdCollect\r\n" + "o" + le(2) + "Bc" + "VObjArray\r\n" +
                                   "o" + le(2) + "Bc" + "VString\r\n" + "o" + le(2) + std::string("ab\0", 3) + "BO" +
                                   le(2);

// Reads one top object from `bytes`; what was read is deleted with the result (a
// failed read has freed its objects itself).
struct ReadResult {
  ReadResult() = default;
  // The source must let go of top, or both destructors would delete the same tree.
  ReadResult(ReadResult&& other) noexcept : top(other.top), error(other.error), into(other.into) {
    other.top = nullptr;
  }
  // A read into the caller's own object returns that object, so top == into marks one that was not
  // made by the read. In these tests such objects live on the stack.
  ~ReadResult() {
    if (top) DeleteClassLibTree(top, top == into);
  }
  VObject* top = nullptr;
  int error = 0;
  VObject* into = nullptr;
};

// The reader starts in text mode although many of the streams are binary: the letter at the head
// of a record sets the mode. The error code is copied out because the archiver ends with this
// function.
ReadResult readBytes(const std::string& bytes, VObject* into = nullptr) {
  ReadResult r;
  VArchiver a(bytes.data(), bytes.size());
  a.setTextMode(true);
  r.into = into;
  r.top = a.getObject(into);
  r.error = a.errorCode();
  return r;
}

// A scratch directory removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the six X in place, so it needs a writable, NUL-terminated copy of the
    // name.
    std::string t = classlib::TempDirectory() + "classlib_testXXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    path = mkdtemp(buf.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
  int entries() const { return static_cast<int>(std::distance(fs::directory_iterator(path), {})); }
  fs::path path;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(VArchiver, WorkedExampleByteForByte) {
  VString ab("ab");
  VOrdCollect coll;
  coll.add(&ab);
  coll.add(&ab);
  VArchiver a(1);
  ASSERT_TRUE(a.putObject(&coll, 0));
  EXPECT_EQ(bytesOf(a), kWorkedExample);

  // After rewind the same archiver reads back the bytes it has just written, so a memory round
  // trip needs no second object.
  a.rewind();
  std::unique_ptr<VObject> top(a.getObject(nullptr));
  auto* back = dynamic_cast<VOrdCollect*>(top.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 2);
  EXPECT_EQ(back->idAt(0), back->idAt(1));  // one shared string
  auto* s = dynamic_cast<VString*>(back->idAt(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->str(), "ab");
  EXPECT_EQ(a.errorCode(), 0);
  // The list does not free its elements, and both slots point to this one string, so a single
  // delete is right; deleting by slot would free it twice.
  delete s;
}

// Null is a valid thing to store, so a null result does not by itself mean failure: the error code
// of 0 is what tells this case from a refused stream.
TEST(VArchiver, NullTopObjectIsOneByte) {
  VArchiver a(1);
  ASSERT_TRUE(a.putObject(nullptr, 0));
  EXPECT_EQ(bytesOf(a), "0");
  ReadResult r = readBytes(bytesOf(a));
  EXPECT_EQ(r.top, nullptr);
  EXPECT_EQ(r.error, 0);
}

TEST(VArchiver, EmptyAndNullStringsWriteLongZeroAndReadAsNull) {
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    VArchiver a(1);
    a.putString(text);
    EXPECT_EQ(bytesOf(a), le(0));
    a.rewind();
    char* back = reinterpret_cast<char*>(&a);  // must be overwritten
    ASSERT_TRUE(a.getString(back));
    EXPECT_EQ(back, nullptr);
  }
  VArchiver a(1);
  a.putString("ab");
  EXPECT_EQ(bytesOf(a), le(2) + std::string("ab\0", 3));
}

// Writing with << gives t records, which get no object index. The second write therefore repeats
// the whole body and saves only on the class name, using BC with class index 0, and the reader
// makes two equal but separate strings.
TEST(VArchiver, UntrackedObjectWrittenTwiceReadsAsTwo) {
  VString s("x");
  VArchiver a(1);
  a << &s << &s;
  EXPECT_EQ(bytesOf(a), std::string("Bc") + "VString\r\n" + "t" + le(1) + std::string("x\0", 2) + "BC" + le(0) +
                            "t" + le(1) + std::string("x\0", 2));
  a.rewind();
  std::unique_ptr<VObject> first(a.getObject(nullptr));
  std::unique_ptr<VObject> second(a.getObject(nullptr));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(first->isEqual(second.get()));
}

TEST(VArchiver, UnknownClassIsErrorOneAndLaterReadsGiveNull) {
  ClassLibErrorRecorder errors;
  // The record stops being readable at its class name, so the 7 and the null record after it are
  // never used. The error then sticks: later reads fail without a further message and leave their
  // variables alone, until close() clears the code.
  std::string bytes = std::string("Bc") + "NoSuchClass\r\n" + "o" + le(7) + "0";
  VArchiver a(bytes.data(), bytes.size());
  EXPECT_EQ(a.getObject(nullptr), nullptr);
  EXPECT_EQ(a.errorCode(), 1);
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0], "VArchiver: The class NoSuchClass is unknown.");
  EXPECT_EQ(errors.captions[0], "ERROR!");
  std::int32_t untouched = 42;
  EXPECT_FALSE(a.getLong(untouched));
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(a.getObject(nullptr), nullptr);
  EXPECT_EQ(errors.texts.size(), 1u);  // reported once
  a.close();
  EXPECT_EQ(a.errorCode(), 0);
}

TEST(VArchiver, TextModeScalars) {
  struct Case {
    const char* name;
    void (*put)(VArchiver&);
    std::string bytes;
  };
  // Bytes in text mode take one of two forms. Three bytes go out as characters, with the tab as
  // \011; four bytes go out as one long, and 01 02 00 00 is 1 + 2 * 256 = 513.
  const Case cases[] = {
      {"long -5", [](VArchiver& a) { a.putLong(-5); }, "-5\r\n"},
      {"long max", [](VArchiver& a) { a.putLong(2147483647); }, "2147483647\r\n"},
      {"double 0.1", [](VArchiver& a) { a.putDouble(0.1); }, "0.1\r\n"},
      {"double 6 digits", [](VArchiver& a) { a.putDouble(1234567.0); }, "1.23457e+06\r\n"},
      {"double small", [](VArchiver& a) { a.putDouble(-2.5e-7); }, "-2.5e-07\r\n"},
      {"char LF", [](VArchiver& a) { a.putChar('\n'); }, "\\012"},
      {"char backslash", [](VArchiver& a) { a.putChar('\\'); }, "\\134"},
      {"char e-acute", [](VArchiver& a) { a.putChar(static_cast<char>(0xE9)); }, "\\351"},
      {"char plain", [](VArchiver& a) { a.putChar('a'); }, "a"},
      {"3 bytes as chars", [](VArchiver& a) { a.putBytes("a\tb", 3); }, "a\\011b"},
      {"4 bytes as a long", [](VArchiver& a) { a.putBytes("\x01\x02\x00\x00", 4); }, "513\r\n"},
      {"string", [](VArchiver& a) { a.putString("ab"); }, std::string("2\r\nab\0", 6)},
  };
  for (const Case& c : cases) {
    VArchiver a(1);
    a.setTextMode(true);
    c.put(a);
    EXPECT_EQ(bytesOf(a), c.bytes) << c.name;
  }

  // And they read back.
  VArchiver a(1);
  a.setTextMode(true);
  a.putLong(-5);
  a.putDouble(0.1);
  a.putChar('\n');
  a.putChar('\\');
  a.putBytes("a\tb", 3);
  a.putBytes("\x01\x02\x00\x00", 4);
  a.putString("ab");
  // The reads below must repeat the writes above in type, order and size, because the stream does
  // not say what comes next.
  a.rewind();
  std::int32_t l = 0;
  double d = 0;
  char c1 = 0, c2 = 0;
  char three[3] = {}, four[4] = {};
  std::string s;
  ASSERT_TRUE(a.getLong(l));
  ASSERT_TRUE(a.getDouble(d));
  ASSERT_TRUE(a.getChar(c1));
  ASSERT_TRUE(a.getChar(c2));
  ASSERT_TRUE(a.getBytes(three, 3));
  ASSERT_TRUE(a.getBytes(four, 4));
  ASSERT_TRUE(a.getString(s));
  EXPECT_EQ(l, -5);
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(c1, '\n');
  EXPECT_EQ(c2, '\\');
  EXPECT_EQ(std::string(three, 3), "a\tb");
  EXPECT_EQ(std::string(four, 4), std::string("\x01\x02\x00\x00", 4));
  EXPECT_EQ(s, "ab");
  // Nothing left over shows that the readers together took exactly as many bytes as the writers
  // produced.
  EXPECT_EQ(a.remaining(), 0u);
}

TEST(VArchiver, BinaryScalarsAreLittleEndian) {
  VArchiver a(1);
  a.putLong(-2);
  a.putDouble(1.0);
  a << static_cast<short>(-1) << static_cast<unsigned short>(0xFFFF);
  // 1.0 is 3FF0000000000000 in hex, stored from its low end. Both shorts fill a whole long, the
  // signed -1 as FF FF FF FF and the unsigned 0xFFFF as FF FF 00 00, and each reads back from its
  // low 16 bits.
  EXPECT_EQ(bytesOf(a), le(-2) + std::string("\0\0\0\0\0\0\xF0\x3F", 8) + le(-1) + le(0xFFFF));
  a.rewind();
  long l = 0;
  double d = 0;
  short s = 0;
  unsigned short us = 0;
  a >> l >> d >> s >> us;
  EXPECT_EQ(l, -2);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(us, 0xFFFF);
}

TEST(VArchiver, TextModeRecordsReadBackWhateverModeTheReaderStartsIn) {
  VString ab("ab");
  VOrdCollect coll;
  coll.add(&ab);
  coll.add(&ab);
  VArchiver w(1);
  w.setTextMode(true);
  w.putObject(&coll, 0);
  std::string bytes = bytesOf(w);
  // The first 19 bytes are the letters Ac, the class name of 11 characters with its CR LF, then o
  // and the count 2 as a text line: 2 + 13 + 1 + 3.
  EXPECT_EQ(bytes.substr(0, 19), "Ac" "VOrdCollect\r\no2\r\n");
  for (bool startText : {false, true}) {
    // The leading A switches the reader to text, so a reader that starts in binary mode must give
    // the same list.
    VArchiver a(bytes.data(), bytes.size());
    a.setTextMode(startText);
    auto* back = dynamic_cast<VOrdCollect*>(a.getObject(nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count(), 2);
    EXPECT_EQ(back->idAt(0), back->idAt(1));
    EXPECT_EQ(static_cast<VString*>(back->idAt(0))->str(), "ab");
    EXPECT_EQ(a.errorCode(), 0);
    DeleteClassLibTree(back);
  }
}

TEST(VArchiver, ManyClassesAndObjectsAreNumberedAcrossTheStream) {
  // More objects than the reader's first table size; each written twice.
  std::vector<std::unique_ptr<VString>> strings;
  VOrdCollect coll;
  for (int i = 0; i < 300; ++i) {
    strings.push_back(std::make_unique<VString>(std::to_string(i)));
    coll.add(strings.back().get());
  }
  // The same 300 pointers again, so slots 300 to 599 are written as references back. String i has
  // object index i + 2, after the list at 0 and its array at 1, and slot i + 300 must come back as
  // the very object in slot i.
  for (auto& s : strings) coll.add(s.get());
  VArchiver a(1);
  a.putObject(&coll, 0);
  ReadResult r = readBytes(bytesOf(a));
  auto* back = dynamic_cast<VOrdCollect*>(r.top);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 600);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(static_cast<VString*>(back->idAt(i))->str(), std::to_string(i));
    EXPECT_EQ(back->idAt(i), back->idAt(i + 300));
  }
}

TEST(VArchiver, CollectionBodiesRoundTrip) {
  VString k1("one"), v1("1"), k2("two"), v2("2");
  VDictionary dict;
  dict.atKeyPut(&k1, &v1);
  dict.atKeyPut(&k2, &v2);
  VSet set;
  set.add(&k1);
  set.add(&v2);
  // Slot 1 is left unset on purpose: a gap must come back as null and not close up. The other two
  // slots share k1, which the dictionary and the set hold as well.
  VObjArray arr(3);
  arr.setAt(0, &k1);
  arr.setAt(2, &k1);

  VOrdCollect top;
  top.add(&dict);
  top.add(&set);
  top.add(&arr);
  VArchiver a(1);
  ASSERT_TRUE(a.putObject(&top, 0));
  ReadResult r = readBytes(bytesOf(a));
  ASSERT_EQ(r.error, 0);
  auto* back = dynamic_cast<VOrdCollect*>(r.top);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), 3);

  auto* d = dynamic_cast<VDictionary*>(back->idAt(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count(), 2);
  // Lookup goes by equality and not by address, so a fresh string "two" finds the entry of the
  // string that was read. The set below holds "one" and "2", so the same probe finds nothing
  // there.
  VString probe("two");
  auto* val = dynamic_cast<VString*>(d->getValueAtKey(&probe));
  ASSERT_NE(val, nullptr);
  EXPECT_EQ(val->str(), "2");

  auto* s = dynamic_cast<VSet*>(back->idAt(1));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count(), 2);
  // The set's "one" is the dictionary's key "one": one object, written once.
  VString one("one");
  EXPECT_EQ(s->find(&one), d->getKey(&one));
  EXPECT_EQ(s->find(&probe), nullptr);

  auto* arrBack = dynamic_cast<VObjArray*>(back->idAt(2));
  ASSERT_NE(arrBack, nullptr);
  ASSERT_EQ(arrBack->size(), 3);
  EXPECT_EQ(arrBack->at(0), d->getKey(&one));
  EXPECT_EQ(arrBack->at(1), nullptr);
  EXPECT_EQ(arrBack->at(2), arrBack->at(0));
}

TEST(VArchiver, DamagedStreamsAreRefused) {
  const std::string vstring = std::string("Bc") + "VString\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int error;
  };
  // Each stream breaks one rule. Lengths and counts are set against the bytes that are left, so
  // 0x7fffffff is refused with three bytes to go; an index must name something already read, so
  // index 0 is bad at the very start; and a list's count of 3 cannot exceed its array's size of 1.
  const Case cases[] = {
      {"huge string length", vstring + "o" + le(0x7fffffff) + std::string("ab\0", 3), VArchiver::kDamaged},
      {"negative string length", vstring + "o" + le(-3) + std::string("ab\0", 3), VArchiver::kDamaged},
      {"string without its NUL", vstring + "o" + le(2) + "ab", VArchiver::kDamaged},
      {"unknown tracking byte", vstring + "x" + le(0), VArchiver::kDamaged},
      {"unknown record byte", "Z", VArchiver::kDamaged},
      {"empty stream", "", VArchiver::kDamaged},
      {"bad class index", "BC" + le(0) + "o" + le(0), VArchiver::kDamaged},
      {"bad object index", "BO" + le(0), VArchiver::kDamaged},
      {"huge array count", std::string("Bc") + "VObjArray\r\n" + "o" + le(0x10000000) + "000", VArchiver::kDamaged},
      {"collection count beyond its array",
       std::string("Bc") + "VOrdCollect\r\n" + "o" + le(3) + "Bc" + "VObjArray\r\n" + "o" + le(1) + "0",
       VArchiver::kDamaged},
      {"collection array of another class",
       std::string("Bc") + "VOrdCollect\r\n" + "o" + le(0) + vstring + "o" + le(0), VArchiver::kWrongClass},
      {"class name too long",
       std::string("Bc") + std::string(60, 'V') + "\r\n" + "o", VArchiver::kUnknownClass},
  };
  for (const Case& c : cases) {
    ClassLibErrorRecorder errors;
    ReadResult r = readBytes(c.bytes);
    EXPECT_EQ(r.top, nullptr) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // One message for each stream, even where the failure passes through several enclosing
    // records, as it does in the collection cases.
    EXPECT_EQ(errors.texts.size(), 1u) << c.name;
  }
}

TEST(VArchiver, DeepNestingAndSelfKeyedEntriesAreRefused) {
  ClassLibErrorRecorder errors;
  // Arrays of one array each, far deeper than any file nests.
  std::string deep = std::string("Ac") + "VObjArray\r\no1\r\n";
  // Each round adds one more array inside the last: AC0 names class 0 again, o tracks it, and 1 is
  // its size. Reading recurses once for each level, so the depth has to be limited before the
  // stack runs out.
  for (int i = 0; i < 5000; ++i) deep += "AC0\r\no1\r\n";
  ReadResult r = readBytes(deep);
  EXPECT_EQ(r.top, nullptr);
  EXPECT_EQ(r.error, VArchiver::kDamaged);

  // An entry whose key is itself would hash through itself without end.
  std::string selfKey = std::string("Bc") + "VAssoc\r\n" + "o" + "BO" + le(0) + "0";
  // BO with index 0 names the association itself, the first object of the stream and still being
  // read; the final 0 would be its null value.
  ReadResult s = readBytes(selfKey);
  EXPECT_EQ(s.top, nullptr);
  EXPECT_EQ(s.error, VArchiver::kDamaged);
}

TEST(VArchiver, EveryTruncationOfAStreamFails) {
  ClassLibErrorRecorder errors;
  // Wherever the cut falls, some value still lacks bytes. That holds inside a class name too: the
  // reader meets the end of the stream before the line end, so the result is damage and not an
  // unknown class. The empty stream has its own case among the damaged ones above.
  for (std::size_t n = 1; n < kWorkedExample.size(); ++n) {
    ReadResult r = readBytes(kWorkedExample.substr(0, n));
    EXPECT_EQ(r.top, nullptr) << n;
    EXPECT_EQ(r.error, VArchiver::kDamaged) << n;
  }
}

TEST(VArchiver, ValuesPastTheEndAreLeftUnchanged) {
  ClassLibErrorRecorder errors;
  std::string bytes = "\x01\x02";
  // Two bytes are too few for the long's four, so it fails before anything is copied; the double
  // then fails on the error already set.
  VArchiver a(bytes.data(), bytes.size());
  std::int32_t l = 7;
  double d = 8;
  EXPECT_FALSE(a.getLong(l));
  EXPECT_FALSE(a.getDouble(d));
  EXPECT_EQ(l, 7);
  EXPECT_EQ(d, 8);
  EXPECT_EQ(a.errorCode(), VArchiver::kDamaged);
}

TEST(VArchiver, RecordIntoObjectOfWrongClassIsRefused) {
  ClassLibErrorRecorder errors;
  VString s("abc");
  VArchiver w(1);
  w.putObject(&s, 0);
  // The target is declared before the result, here and below, so the result is destroyed first,
  // while the object its top may point to still exists.
  VOrdCollect into;
  ReadResult r = readBytes(bytesOf(w), &into);
  EXPECT_EQ(r.top, nullptr);
  EXPECT_EQ(r.error, VArchiver::kWrongClass);
  EXPECT_EQ(into.count(), 0);
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0], "VArchiver: The class VString cannot be read into a VOrdCollect object.");

  // A subclass record fills an object of its base class.
  VPathString p("a/b.c");
  VArchiver w2(1);
  w2.putObject(&p, 0);
  VString base;
  ReadResult ok = readBytes(bytesOf(w2), &base);
  EXPECT_EQ(ok.top, &base);
  EXPECT_EQ(base.str(), "a/b.c");
}

TEST(VArchiver, GetObjectAsRefusesAnotherClass) {
  ClassLibErrorRecorder errors;
  VString s("abc");
  VArchiver a(1);
  a.putObject(&s, 0);
  a.rewind();
  EXPECT_EQ(a.getObjectAs<VOrdCollect>(), nullptr);  // the made string is deleted (ASan checks)
  EXPECT_EQ(a.errorCode(), VArchiver::kWrongClass);
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0], "VArchiver: The class VString is not the class expected here.");
}

// A class without an archive body.
class Unarchivable : public VObject {
  VCLASS_DECLARE(Unarchivable);
};
VCLASS_DEFINE(Unarchivable, VObject)

TEST(VArchiver, ClassWithoutBodyReportsAndFailsTheWrite) {
  ClassLibErrorRecorder errors;
  Unarchivable u;
  VArchiver a(1);
  // The head of the record is in the buffer before the body fails. That is why the bytes can be
  // read further down, where the class is known but is refused as not archivable.
  a.putObject(&u, 0);
  EXPECT_FALSE(a.ok());
  EXPECT_TRUE(a.failureReported());  // callers add no disk-full message of their own
  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_EQ(errors.texts[0], "Class Unarchivable is not archivable");
  EXPECT_EQ(errors.captions[0], "ERROR!");

  ReadResult r = readBytes(bytesOf(a));
  EXPECT_EQ(r.top, nullptr);
  EXPECT_EQ(r.error, VArchiver::kNotArchivable);
}

TEST(VArchiver, FileRoundTripReplacesTheOldFile) {
  ScratchDir dir;
  std::string path = dir.file("camera.cam");
  spit(path, "old contents");
  VString s("new");
  VArchiver w(VString(path), 1);
  ASSERT_TRUE(w.open(VArchiver::kCreate));
  ASSERT_TRUE(w.putObject(&s, 0));
  EXPECT_EQ(slurp(path), "old contents");  // not replaced before close
  // The new contents take the old file's place at close(), so ok() gives the final word only after
  // it. Until then the old file can still be read under its own name.
  w.close();
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(slurp(path), std::string("Bc") + "VString\r\n" + "o" + le(3) + std::string("new\0", 4));
  EXPECT_EQ(dir.entries(), 1);  // no temporary left

  VArchiver r(VString(path), 1);
  r.setTextMode(true);
  ASSERT_TRUE(r.open(VArchiver::kRead));
  std::unique_ptr<VObject> back(r.getObject(nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<VString*>(back.get())->str(), "new");
  r.close();
}

TEST(VArchiver, WriteExistingAndReadWriteStartFromTheOldContents) {
  ScratchDir dir;
  std::string path = dir.file("data.bin");
  spit(path, "0123456789");
  VArchiver w(VString(path), 1);
  ASSERT_TRUE(w.open(VArchiver::kWriteExisting));
  // Writing starts at position 0 over the old contents: "ab" takes the place of "01" and the other
  // eight bytes stay.
  w.putBytes("ab", 2);
  w.close();
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(slurp(path), "ab23456789");

  VArchiver rw(VString(path), 1);
  ASSERT_TRUE(rw.open(VArchiver::kReadWrite));
  char head[3] = {};
  ASSERT_TRUE(rw.getBytes(head, 3));
  EXPECT_EQ(std::string(head, 3), "ab2");
  // Reading and writing share one position. After the three bytes read, "XY" lands on positions 3
  // and 4, turning "ab23456789" into "ab2XY56789". This is also the switch from reading to writing
  // that makes writeRaw seek first.
  rw.putBytes("XY", 2);
  rw.close();
  EXPECT_TRUE(rw.ok());
  EXPECT_EQ(slurp(path), "ab2XY56789");
  EXPECT_EQ(dir.entries(), 1);
}

TEST(VArchiver, SavingThroughASymlinkReplacesTheFileItPointsTo) {
  ScratchDir dir;
  std::string real = dir.file("real.cam");
  std::string link = dir.file("link.cam");
  spit(real, "old");
  fs::create_symlink(real, link);
  VString s("new");
  VArchiver w(VString(link), 1);
  ASSERT_TRUE(w.open(VArchiver::kCreate));
  w.putObject(&s, 0);
  w.close();
  ASSERT_TRUE(w.ok());
  // Putting a finished file in place under the link's own name would turn the link into a plain
  // file and leave the real one old, so the link must survive and the target must hold the new
  // record.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real).substr(0, 2), "Bc");
}

TEST(VArchiver, OpenRefusesBadModesAndMissingFiles) {
  ScratchDir dir;
  VArchiver a(VString(dir.file("missing.qrj")), 1);
  // The path names no file and the directory starts empty, so the entry count at the end shows
  // that no refused open left anything behind.
  for (int mode : {1, 3, 5, 7, 13, -1}) EXPECT_FALSE(a.open(mode)) << mode;
  EXPECT_FALSE(a.open(VArchiver::kRead));
  EXPECT_FALSE(a.open(VArchiver::kWriteExisting));
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(dir.entries(), 0);
}

TEST(VArchiver, WritingToAFullDeviceFails) {
  VString s("some text");
  // On Linux every write to this device fails for lack of space. A short record can sit in the
  // stdio buffer until the file is closed, so the failure may first show there and ok() is asked
  // after close().
  VArchiver a(VString("/dev/full"), 1);
  ASSERT_TRUE(a.open(VArchiver::kCreate));
  a.putObject(&s, 0);
  a.close();
  EXPECT_FALSE(a.ok());
}

TEST(VArchiver, FailedWriteKeepsTheOldFile) {
  ScratchDir dir;
  std::string path = dir.file("project.qrj");
  spit(path, "the good project");

  // A file-size limit makes the disk look full after 64 bytes.
  std::string big(4000, 'x');
  VString s(big);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that the archiver can see.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again without special rights.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  VArchiver a(VString(path), 1);
  bool opened = a.open(VArchiver::kCreate);
  a.putObject(&s, 0);
  a.close();
  // Limit and handler go back before the first ASSERT below: a failing ASSERT leaves the function
  // at once and would keep the 64-byte limit for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(opened);
  EXPECT_FALSE(a.ok());
  EXPECT_EQ(slurp(path), "the good project");
  EXPECT_EQ(dir.entries(), 1);
}

TEST(VArchiver, TemporaryFileModeWritesRereadsAndCleansUp) {
  VString s("copy me");
  std::string made;
  {
    VArchiver a(1);
    ASSERT_TRUE(a.open(VArchiver::kTemporary));
    // The name is copied to a string outside the block, because the file is removed with the
    // archiver. It must outlast close(), as the same archiver opens it again for reading.
    made = a.path().str();
    EXPECT_EQ(made.rfind(classlib::TempDirectory(), 0), 0u) << made;
    EXPECT_TRUE(classlib::FileExists(made));
    a.putObject(&s, 0);
    a.close();
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(a.open(VArchiver::kRead));
    std::unique_ptr<VObject> back(a.getObject(nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(&s));
    a.close();
  }
  EXPECT_FALSE(classlib::FileExists(made));

  // Two temporaries get two names.
  VArchiver a(1), b(1);
  // Both are open at the same time, so the second must not pick the name the first is using.
  ASSERT_TRUE(a.open(VArchiver::kTemporary));
  ASSERT_TRUE(b.open(VArchiver::kTemporary));
  EXPECT_NE(a.path().str(), b.path().str());
}

TEST(VArchiver, MemoryDeepCopyThroughRewind) {
  VString ab("ab");
  VArchiver a(1);
  a.putObject(&ab, 0);
  a.rewind();
  VString copy;
  EXPECT_EQ(a.getObject(&copy), &copy);
  EXPECT_EQ(copy.str(), "ab");
}

TEST(VArchiver, WritesAreRefusedAfterAFailure) {
  VArchiver a(1);
  a.setFailure();
  VString s("x");
  EXPECT_FALSE(a.putObject(&s, 0));
  // putLong itself asks only whether the archiver is open; the refusal comes from the writable()
  // test in writeRaw, and the buffer stays empty.
  a.putLong(5);
  EXPECT_TRUE(a.buffer().empty());
}

}  // namespace

namespace {

// Counts its instances; its body is one long. A negative long makes its read throw.
int liveCounted = 0;
// liveCounted must return to 0 after each read and its clean-up: above 0 something leaked, below 0
// something was deleted twice. madeCounted only grows, so a test that uses it sets it to 0 first.
int madeCounted = 0;
class Counted : public VObject {
  VCLASS_DECLARE(Counted);

 public:
  Counted() {
    ++liveCounted;
    ++madeCounted;
  }
  ~Counted() override { --liveCounted; }
  void putTo(VArchiver& a) const override { a.putLong(value); }
  // A failed getLong leaves value at 0, so a damaged stream does not throw here. The exception
  // comes when the object is already made and registered with the archiver, which must still free
  // it.
  void getFrom(VArchiver& a) override {
    a.getLong(value);
    if (value < 0) throw std::runtime_error("old version");
  }
  std::int32_t value = 0;
};
VCLASS_DEFINE(Counted, VObject)

// Owns the one object its body holds.
class Owning : public VObject {
  VCLASS_DECLARE(Owning);

 public:
  void putTo(VArchiver& a) const override { a.putObject(owned.get(), 0); }
  void getFrom(VArchiver& a) override {
    VObject* o = a.getObject(nullptr);
    // The claim must come before the pointer is stored. It takes the object off the archiver's own
    // list of things to free, and it refuses one that is claimed already, was read in place or is
    // still being read; storing such an object would give it two owners. A null object can be
    // claimed, so an empty Owning reads back without an error.
    if (!a.claim(o)) {
      a.setError(VArchiver::kDamaged);
      return;
    }
    owned.reset(o);
  }
  std::unique_ptr<VObject> owned;
};
VCLASS_DEFINE(Owning, VObject)

// A list with a check of its own after its elements are read: it refuses every list.
class RefusingList : public VOrdCollect {
  VCLASS_DECLARE(RefusingList);

 public:
  // When the error is set, the list already holds its elements, while the archiver still counts
  // them as its own to free.
  void getFrom(VArchiver& a) override {
    VOrdCollect::getFrom(a);
    a.setError(VArchiver::kDamaged);
  }
};
VCLASS_DEFINE(RefusingList, VOrdCollect)

}  // namespace

TEST(VArchiver, LibraryBodiesByteForByte) {
  VBool yes(true);
  VIntAssoc pair(7, std::int32_t{-2});
  VContainer block(2, 3);
  std::memcpy(block.data(), "abcdef", 6);
  VPointArray none;
  VString ab("ab");
  VStack stack;
  stack.push(&ab);
  VStream stream;
  stream.write("xyz", 3);
  stream.seek(1);
  VFile closed;
  struct Case {
    const VObject* object;
    std::string body;
  };
  // The fields follow the order of the bodies. The container built as (2, 3) writes 3 before 2 and
  // then its 6 bytes. The empty point array still writes 8, the size of one point. The stream
  // writes its position 1 and its length 3, and later the count of data bytes, 3 again, before
  // "xyz".
  const Case cases[] = {
      {&yes, le(1)},
      {&pair, le(7) + le(-2)},
      {&block, le(3) + le(2) + "abcdef"},
      {&none, le(0) + le(8) + le(0)},
      {&stack, le(1) + "Bc" + "VObjArray\r\n" + "o" + le(1) + "Bc" + "VString\r\n" + "o" + le(2) +
                   std::string("ab\0", 3)},
      {&stream, le(1) + le(3) + le(0) + le(3) + "xyz"},
      {&closed, le(0) + le(0) + le(0) + le(0)},
  };
  for (const Case& c : cases) {
    const std::string name = c.object->className();
    VArchiver a(1);
    ASSERT_TRUE(a.putObject(c.object, 0)) << name;
    EXPECT_EQ(bytesOf(a), "Bc" + name + "\r\n" + "o" + c.body) << name;
    // Read back, in both modes of the reader, it writes the same bytes again.
    for (bool text : {false, true}) {
      a.rewind();
      a.setTextMode(text);
      std::unique_ptr<VObject> back(a.getObject(nullptr));
      ASSERT_NE(back, nullptr) << name;
      EXPECT_EQ(back->className(), name);
      VArchiver again(1);
      again.putObject(back.get(), 0);
      EXPECT_EQ(bytesOf(again), bytesOf(a)) << name;
      // A stack does not free its elements; the one above holds a local string. Here the string
      // was made by the read, so it has to be deleted by hand.
      if (auto* s = dynamic_cast<VStack*>(back.get())) s->deleteAll();
    }
  }
}

TEST(VArchiver, DamagedLibraryBodiesAreRefused) {
  ClassLibErrorRecorder errors;
  struct Case {
    const char* name;
    std::string bytes;
  };
  auto rec = [](const char* cls) { return std::string("Bc") + cls + "\r\n" + "o"; };
  // Sizes that contradict each other are refused. In 32 bits 0x10000 * 0x10000 wraps to 0, so a
  // check on the plain product would let the overflowing container through. The stream at position
  // 9 has a length of 3, and the point array claims 2 points in use with room for 1.
  const Case cases[] = {
      {"container bytes beyond the data", rec("VContainer") + le(1000) + le(1000) + "ab"},
      {"container with negative size", rec("VContainer") + le(2) + le(-4) + "abcdefgh"},
      {"container size overflows", rec("VContainer") + le(0x10000) + le(0x10000) + "ab"},
      {"points of another size", rec("VPointArray") + le(1) + le(4) + "abcd" + le(1)},
      {"more points in use than room", rec("VPointArray") + le(1) + le(8) + "abcdefgh" + le(2)},
      {"stream data not its length", rec("VStream") + le(0) + le(5) + le(0) + le(3) + "xyz"},
      {"stream position beyond its end", rec("VStream") + le(9) + le(3) + le(0) + le(3) + "xyz"},
      {"file buffer of another size", rec("VFile") + le(0) + le(9) + le(0) + le(3) + "xyz"},
      {"stack count beyond its array", rec("VStack") + le(2) + rec("VObjArray") + le(1) + "0"},
  };
  for (const Case& c : cases) {
    ReadResult r = readBytes(c.bytes);
    EXPECT_EQ(r.top, nullptr) << c.name;
    EXPECT_NE(r.error, 0) << c.name;
  }
}

TEST(VArchiver, AFailedReadFreesEverythingItMade) {
  ClassLibErrorRecorder errors;
  auto counted = [](ArchiveBytes& b, std::int32_t v) -> ArchiveBytes& { return b.Begin("Counted").Long(v); };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    // An array whose last slot is damaged.
    ArchiveBytes b;
    // Slots 0 and 1 hold whole objects when slot 2 fails on its class name, so the two of them
    // have to be freed.
    counted(b.Begin("VObjArray").Long(3), 1);
    counted(b, 2).Begin("VNoSuchClass");
    cases.push_back({"array slot", b.bytes});
  }
  {
    // An entry whose value is damaged.
    ArchiveBytes b;
    counted(b.Begin("VAssoc"), 1).Begin("VNoSuchClass");
    cases.push_back({"entry value", b.bytes});
  }
  {
    // A collection holding a collection read whole, then a damaged element.
    ArchiveBytes b;
    // Numbers run in reading order: outer list 1, its array 2, inner list 3, its array 4, then the
    // Counted objects 5 and 6. Back(5) puts an element of the inner list into the outer one as
    // well, so it is reachable twice but must be freed once.
    b.Begin("VOrdCollect").Long(3).Begin("VObjArray").Long(3);
    counted(b.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2), 1);
    counted(b, 2);
    b.Back(5).Begin("VNoSuchClass");
    cases.push_back({"nested collection", b.bytes});
  }
  {
    // A dictionary whose second entry lacks its key.
    ArchiveBytes b;
    b.Begin("VDictionary").Begin("VObjArray").Long(2);
    // The first entry is whole, with Counted 1 as its key and Counted 2 as its value. The second
    // has a null key and a value that was still read, so three objects are waiting to be freed
    // when the entry is refused.
    counted(counted(b.Begin("VAssoc"), 1), 2);
    b.Begin("VAssoc").Null();
    counted(b, 3).Long(2);
    cases.push_back({"dictionary entry", b.bytes});
  }
  {
    // A set with two equal elements; a stack whose count disagrees with its array.
    ArchiveBytes b;
    b.Begin("VSet").Begin("VObjArray").Long(2).Begin("VString").String("a").Begin("VString").String("a");
    b.Long(2);
    cases.push_back({"set duplicates", b.bytes});
    ArchiveBytes c;
    // The stack says it holds 1 element while its array brings 2; the extra one must be freed as
    // well.
    counted(c.Begin("VStack").Long(1).Begin("VObjArray").Long(2), 1);
    counted(c, 2);
    cases.push_back({"stack count", c.bytes});
  }
  {
    // A collection holding itself, then damage: it is freed once, after its read.
    ArchiveBytes b;
    b.Begin("VOrdCollect").Long(3).Begin("VObjArray").Long(3);
    // Back(1) is the list itself, still being read. holdRead passes over objects in progress, so
    // no holder takes it and it is not freed a second time through its own contents.
    counted(b, 1).Back(1).Begin("VNoSuchClass");
    cases.push_back({"collection holding itself", b.bytes});
  }
  {
    // A read that throws (as a version check does) part-way through an array.
    ArchiveBytes b;
    b.Begin("VOrdCollect").Long(3).Begin("VObjArray").Long(3);
    counted(b, 1);
    counted(b, 2);
    // The negative value makes this third read throw, when the first two objects are made and sit
    // in an array that is not finished.
    counted(b, -1);
    cases.push_back({"exception", b.bytes});
  }
  for (const Case& c : cases) {
    const std::string bytes(c.bytes.begin(), c.bytes.end());
    bool threw = false;
    // An exception leaves getObject and readBytes without a result, so there is no error code to
    // check; the count of live objects is the evidence that the clean-up ran on this path too.
    try {
      ReadResult r = readBytes(bytes);
      EXPECT_EQ(r.top, nullptr) << c.name;
      EXPECT_NE(r.error, 0) << c.name;
    } catch (const std::runtime_error&) {
      threw = true;
    }
    EXPECT_EQ(threw, std::string(c.name) == "exception") << c.name;
    EXPECT_EQ(liveCounted, 0) << c.name;

    // Read into a collection of the caller's, the collection is left empty.
    if (bytes.compare(0, 13, "BcVOrdCollect") == 0) {
      // The first 13 characters pick the streams whose top record is a list. A list read in place
      // is not deleted on failure, so failRead empties it; otherwise it would keep pointers to
      // elements that have just been freed.
      VOrdCollect into;
      try {
        ReadResult r = readBytes(bytes, &into);
        EXPECT_EQ(r.top, nullptr) << c.name;
      } catch (const std::runtime_error&) {
      }
      EXPECT_EQ(into.count(), 0) << c.name;
      EXPECT_EQ(liveCounted, 0) << c.name;
    }
  }
}

TEST(VArchiver, AListReadInPlaceThatRefusesAfterItsElementsKeepsNone) {
  ArchiveBytes b;
  // Both elements are read whole and the refusal comes last, so the list holds two pointers at
  // that moment. failRead resets the list first and frees the elements after that.
  b.Begin("RefusingList").Long(2).Begin("VObjArray").Long(2).Begin("Counted").Long(1).Begin("Counted").Long(2);
  const std::string bytes(b.bytes.begin(), b.bytes.end());
  ClassLibErrorRecorder errors;
  RefusingList into;
  ReadResult r = readBytes(bytes, &into);
  EXPECT_EQ(r.top, nullptr);
  EXPECT_NE(r.error, 0);
  // The elements were freed with the failed read; the list keeps no pointer to them.
  EXPECT_EQ(liveCounted, 0);
  EXPECT_EQ(into.count(), 0);
}

TEST(VArchiver, ClaimedObjectsAreLeftToTheirOwner) {
  // A collection holds a counted object that a later element takes as its own (a back
  // reference it claims); then the collection's read fails. The owner frees it, once.
  ArchiveBytes b;
  b.Begin("VOrdCollect").Long(3).Begin("VObjArray").Long(3).Begin("Counted").Long(1);
  // The numbers are list 1, array 2, Counted 3 and Owning 4, which claims 3. When the last element
  // fails, objects are freed latest first: the Owning goes and deletes the Counted, and
  // deleteLoose then skips the Counted because the claim took it out of the loose set.
  b.Begin("Owning").Back(3).Begin("VNoSuchClass");
  const std::string bytes(b.bytes.begin(), b.bytes.end());
  ClassLibErrorRecorder errors;
  ReadResult r = readBytes(bytes);
  EXPECT_EQ(r.top, nullptr);
  EXPECT_EQ(r.error, VArchiver::kUnknownClass);
  EXPECT_EQ(liveCounted, 0);

  // What cannot be owned is refused: a second owner of the same object, a member read
  // in place (a collection's own array), an enclosing object.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  ArchiveBytes twice;
  // Array 1, Owning 2, Counted 3, Owning 4: the first Owning has claimed 3, so the claim of the
  // second fails.
  twice.Begin("VObjArray").Long(2).Begin("Owning").Begin("Counted").Long(1).Begin("Owning").Back(3);
  cases.push_back({"claimed twice", twice.bytes});
  ArchiveBytes member;
  // Object 2 is the list's own array. It is part of the list and was filled in place, so deleting
  // it through another owner would be wrong.
  member.Begin("VOrdCollect").Long(1).Begin("VObjArray").Long(1).Begin("Owning").Back(2);
  cases.push_back({"embedded array", member.bytes});
  ArchiveBytes cycle;
  // The inner Owning asks for object 1, the outer one still being read. Allowed, each would own
  // the other.
  cycle.Begin("Owning").Begin("Owning").Back(1);
  cases.push_back({"enclosing object", cycle.bytes});
  for (const Case& c : cases) {
    ReadResult refused = readBytes(std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(refused.top, nullptr) << c.name;
    EXPECT_EQ(refused.error, VArchiver::kDamaged) << c.name;
    EXPECT_EQ(liveCounted, 0) << c.name;
  }
}

// Reads its embedded member in place, then one more record that it does not keep.
class Embedding : public VObject {
  VCLASS_DECLARE(Embedding);

 public:
  void putTo(VArchiver&) const override {}
  // The extra record may be anything. discard does nothing for null, for an object that is not
  // loose, such as the member itself, and for one that another record refers to; otherwise it
  // frees the object or passes it to the hook.
  void getFrom(VArchiver& a) override {
    if (!a.readInPlace(member, "the member is missing")) return;
    a.discard(a.getObject(nullptr));
  }
  Counted member;
};
VCLASS_DEFINE(Embedding, VObject)

TEST(VArchiver, AReaderRefusesAMissingMemberAndFreesOnlyWhatTheReadMade) {
  struct Case {
    const char* name;
    ArchiveBytes bytes;
    int error;
    int live;  // Counted objects alive after the read, the member included
  };
  std::vector<Case> cases;
  // The live count includes the member, which stays as long as top does. A loose extra is deleted
  // again, leaving 1; in the second case Back(2) is the member, after the Embedding as 1, and has
  // to survive; without a member the whole Embedding goes, leaving 0.
  cases.push_back({"member and a loose extra", {}, VArchiver::kNoError, 1});
  cases.back().bytes.Begin("Embedding").Begin("Counted").Long(7).Begin("Counted").Long(2);
  cases.push_back({"the extra is the member", {}, VArchiver::kNoError, 1});
  cases.back().bytes.Begin("Embedding").Begin("Counted").Long(7).Back(2);
  cases.push_back({"no member", {}, VArchiver::kDamaged, 0});
  cases.back().bytes.Begin("Embedding").Null();
  for (Case& c : cases) {
    ClassLibErrorRecorder errors;
    const std::string bytes(c.bytes.bytes.begin(), c.bytes.bytes.end());
    VArchiver a(bytes.data(), bytes.size());
    std::unique_ptr<VObject> top(a.getObject(nullptr));
    EXPECT_EQ(a.errorCode(), c.error) << c.name;
    EXPECT_EQ(liveCounted, c.live) << c.name;
    if (c.error == 0) {
      ASSERT_NE(top, nullptr) << c.name;
      EXPECT_EQ(static_cast<Embedding*>(top.get())->member.value, 7) << c.name;
    } else {
      EXPECT_EQ(top, nullptr) << c.name;
      ASSERT_EQ(errors.texts.size(), 1u) << c.name;
      EXPECT_EQ(errors.texts[0], "Embedding::getFrom(): the member is missing") << c.name;
    }
  }
  EXPECT_EQ(liveCounted, 0);
}

TEST(VArchiver, ADiscardedObjectGoesToTheHookAfterWhatItHolds) {
  struct Case {
    const char* name;
    ArchiveBytes bytes;
    std::size_t handed;  // objects the hook gets
  };
  std::vector<Case> cases;
  cases.push_back({"a loose list holding one", {}, 1});
  cases.back().bytes.Begin("Embedding").Begin("Counted").Long(7);
  // Two Counted objects exist by now, the member and this list's element. discard frees what the
  // list holds before it calls the hook, so the hook must see a live count of 1.
  cases.back().bytes.Begin("VOrdCollect").Long(1).Begin("VObjArray").Long(1).Begin("Counted").Long(2);
  cases.push_back({"the member, not made", {}, 0});
  cases.back().bytes.Begin("Embedding").Begin("Counted").Long(7).Back(2);
  for (Case& c : cases) {
    ClassLibErrorRecorder errors;
    const std::string bytes(c.bytes.bytes.begin(), c.bytes.bytes.end());
    std::vector<std::unique_ptr<VObject>> handed;
    int liveWhenHanded = -1;
    {
      VArchiver a(bytes.data(), bytes.size());
      // The hook becomes the owner of what it is given. The vector is declared outside the block,
      // so the list outlives both the archiver and the object that was read, and can be looked at
      // afterwards.
      a.setDiscardHook([&](VObject* o) {
        liveWhenHanded = liveCounted;
        handed.emplace_back(o);
      });
      std::unique_ptr<VObject> top(a.getObject(nullptr));
      EXPECT_EQ(a.errorCode(), 0) << c.name;
      ASSERT_NE(top, nullptr) << c.name;
    }
    ASSERT_EQ(handed.size(), c.handed) << c.name;
    if (c.handed == 0) continue;
    // The list's element went at once; the list is the hook's, not deleted.
    EXPECT_EQ(liveWhenHanded, 1) << c.name;
    EXPECT_NE(dynamic_cast<VOrdCollect*>(handed[0].get()), nullptr) << c.name;
  }
  EXPECT_EQ(liveCounted, 0);
}

TEST(VArchiver, AReferenceBackToWhatWasGivenUpIsADamagedFile) {
  // A list of an Embedding, which gives up the record after its member, then a
  // reference back to that record or to what it held or owned. Numbers: the list 1, its
  // array 2, the Embedding 3, the member 4, the record given up 5 (a list: its array 6,
  // its element 7; an Owning: what it owns 6).
  enum Given { kCounted, kList, kOwning };
  struct Case {
    const char* name;
    bool hook;
    Given given;
    int back;
  };
  const Case cases[] = {
      {"the object itself, deleted", false, kCounted, 5},
      {"the object itself, to a hook that deletes it", true, kCounted, 5},
      {"what it held loose", false, kList, 7},
      {"what it held loose, with a hook", true, kList, 7},
      {"what it owned, freed by its destructor", false, kOwning, 6},
      {"what it owned, with a hook", true, kOwning, 6},
  };
  for (const Case& c : cases) {
    ClassLibErrorRecorder errors;
    ArchiveBytes b;
    b.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2);
    b.Begin("Embedding").Begin("Counted").Long(7);
    if (c.given == kList) {
      b.Begin("VOrdCollect").Long(1).Begin("VObjArray").Long(1).Begin("Counted").Long(2);
    } else if (c.given == kOwning) {
      b.Begin("Owning").Begin("Counted").Long(2);
    } else {
      b.Begin("Counted").Long(2);
    }
    // This is the outer list's second element, read after the Embedding is finished. untrack sets
    // the entry of a freed object to null and does not remove it, so the other numbers do not
    // shift and this number finds nothing instead of a stale pointer.
    b.Back(c.back);
    const std::string bytes(b.bytes.begin(), b.bytes.end());
    VArchiver a(bytes.data(), bytes.size());
    if (c.hook) a.setDiscardHook([](VObject* o) { delete o; });
    std::unique_ptr<VObject> top(a.getObject(nullptr));
    EXPECT_EQ(a.errorCode(), VArchiver::kDamaged) << c.name;
    EXPECT_EQ(top, nullptr) << c.name;
    EXPECT_EQ(liveCounted, 0) << c.name;
  }
}

TEST(VArchiver, AnObjectAnotherRecordRefersToIsNotGivenUp) {
  // A list of a Counted (3) and an Embedding (4, its member 5) that gives up a reference
  // back to the Counted: the list still holds it, so it stays.
  ClassLibErrorRecorder errors;
  ArchiveBytes b;
  b.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2);
  b.Begin("Counted").Long(5);
  // The Embedding's extra record is the reference to object 3. The reference was noted when it was
  // read, so discard leaves the object alone; without that, slot 0 of the list would point to a
  // deleted object.
  b.Begin("Embedding").Begin("Counted").Long(7).Back(3);
  const std::string bytes(b.bytes.begin(), b.bytes.end());
  {
    VArchiver a(bytes.data(), bytes.size());
    std::unique_ptr<VObject> top(a.getObject(nullptr));
    ASSERT_EQ(a.errorCode(), 0);
    auto* list = dynamic_cast<VOrdCollect*>(top.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // The two are the Counted in slot 0 and the member inside the Embedding.
    EXPECT_EQ(liveCounted, 2);
    EXPECT_EQ(static_cast<Counted*>(list->idAt(0))->value, 5);
    // Deletes the elements; the list itself goes with top at the end of the block.
    list->deleteAll();
  }
  EXPECT_EQ(liveCounted, 0);
}

TEST(VArchiver, AListItsOwnerClaimedGoesWithAFailedReadAndTakesWhatItHeld) {
  // A list of an Owning (3) that owns a list (4, its array 5) of a Counted (6), then a
  // damaged element: the Owning goes, its list with it, and the Counted that list held.
  ClassLibErrorRecorder errors;
  ArchiveBytes b;
  b.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2);
  // The claim took list 4 out of the loose set, so deleteLoose does not reach it directly. It dies
  // in the destructor of the Owning, and since a failed read is being cleaned up at that time,
  // freed() also drops the Counted that the list held.
  b.Begin("Owning").Begin("VOrdCollect").Long(1).Begin("VObjArray").Long(1).Begin("Counted").Long(2);
  // No object has the number 99, so the damage comes when the Owning has been read whole.
  b.Back(99);
  const std::string bytes(b.bytes.begin(), b.bytes.end());
  VArchiver a(bytes.data(), bytes.size());
  std::unique_ptr<VObject> top(a.getObject(nullptr));
  EXPECT_EQ(a.errorCode(), VArchiver::kDamaged);
  EXPECT_EQ(top, nullptr);
  EXPECT_EQ(liveCounted, 0);
}

TEST(VArchiver, ClassesAreCheckedBeforeAnythingIsMade) {
  ClassLibErrorRecorder errors;
  ArchiveBytes b;
  b.Begin("Counted").Long(5);
  const std::string counted(b.bytes.begin(), b.bytes.end());
  ArchiveBytes u;
  u.Begin("Unarchivable");
  const std::string unarchivable(u.bytes.begin(), u.bytes.end());
  struct Case {
    const char* name;
    const std::string& bytes;
    const VClassRecord* expected;
    int error;
  };
  const Case cases[] = {
      {"another class than expected", counted, VStringCls, VArchiver::kWrongClass},
      {"a class that cannot be read", unarchivable, nullptr, VArchiver::kNotArchivable},
      {"the expected class", counted, CountedCls, VArchiver::kNoError},
      {"any archivable class", counted, VObjectCls, VArchiver::kNoError},
  };
  for (const Case& c : cases) {
    // Counting starts afresh for each case: 0 afterwards shows that the class was refused from the
    // head of the record, before its constructor ran.
    madeCounted = 0;
    VArchiver a(c.bytes.data(), c.bytes.size());
    std::unique_ptr<VObject> got(a.getObject(nullptr, c.expected));
    EXPECT_EQ(a.errorCode(), c.error) << c.name;
    EXPECT_EQ(got != nullptr, c.error == 0) << c.name;
    EXPECT_EQ(madeCounted, c.error == 0 ? 1 : 0) << c.name;
  }
  // The first two cases report one message each and the last two none, so the texts stand in the
  // order of the table.
  EXPECT_EQ(errors.texts[0], "VArchiver: The class Counted is not the class expected here.");
  EXPECT_EQ(errors.texts[1], "Class Unarchivable is not archivable");

  // A back reference is checked too: an array holding a Counted and then a reference
  // to it, read by a reader that expects strings in the second place.
  class Strict : public VObjArray {
   public:
    // Strict declares no class record of its own, so it counts as a VObjArray and such a record
    // can be read into it. The size is read just to get past it. The claim hands the Counted to
    // first, so the archiver does not free it when the second read fails.
    void getFrom(VArchiver& a) override {
      std::int32_t n = 0;
      a.getLong(n);
      first.reset(a.getObject(nullptr));
      a.claim(first.get());
      second = a.getObject(nullptr, VStringCls);
    }
    std::unique_ptr<VObject> first;
    VObject* second = nullptr;
  } strict;
  ArchiveBytes r;
  // The array is object 1 and the Counted object 2, so Back(2) names an object that exists but is
  // no string. It must come back as null, as a caller would use it as the class it asked for.
  r.Begin("VObjArray").Long(2).Begin("Counted").Long(1).Back(2);
  const std::string refBytes(r.bytes.begin(), r.bytes.end());
  VArchiver a(refBytes.data(), refBytes.size());
  EXPECT_EQ(a.getObject(&strict), nullptr);
  EXPECT_EQ(a.errorCode(), VArchiver::kWrongClass);
  EXPECT_EQ(strict.second, nullptr);
}

TEST(VArchiver, ACollectionReadForAnElementClassRefusesOthersBeforeMakingThem) {
  ClassLibErrorRecorder errors;
  ArchiveBytes good;
  good.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2).VStringRecord("a").Begin("VPathString").String("b/c");
  ArchiveBytes bad;
  bad.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2).VStringRecord("a").Begin("Counted").Long(1);
  {
    const std::string bytes(good.bytes.begin(), good.bytes.end());
    VArchiver a(bytes.data(), bytes.size());
    VOrdCollect into;
    // The element class admits classes derived from it, so the VPathString passes as a VString.
    // The collection is the caller's own and is returned on success.
    EXPECT_EQ(a.getCollection(&into, VStringCls), &into);
    EXPECT_EQ(a.errorCode(), 0);
    EXPECT_EQ(into.count(), 2);
    into.deleteAll();
  }
  {
    const std::string bytes(bad.bytes.begin(), bad.bytes.end());
    madeCounted = 0;
    VArchiver a(bytes.data(), bytes.size());
    // The string in the first slot is read and then freed with the failed list. The second slot is
    // refused by its class alone, so no Counted is ever constructed.
    EXPECT_EQ(a.getCollection(nullptr, VStringCls), nullptr);
    EXPECT_EQ(a.errorCode(), VArchiver::kWrongClass);
    EXPECT_EQ(madeCounted, 0);
    // Without an element class the same bytes read.
    VArchiver b(bytes.data(), bytes.size());
    std::unique_ptr<VObject> any(b.getCollection(nullptr, nullptr));
    ASSERT_NE(any, nullptr);
    // The element came from the read and the list does not free it, so it is deleted before any
    // lets the list go.
    static_cast<VOrdCollect*>(any.get())->deleteAll();
  }
}
