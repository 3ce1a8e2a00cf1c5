#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VString.h"

// Object-archive stream on a file or on a memory buffer.
//
// Writing a file (binary mode, as the program always writes):
//   VArchiver a(path, 1);
//   if (!a.open(VArchiver::kCreate)) ...;
//   a.putObject(camera, 0);
//   a.close();
//   if (!a.ok()) ... report the failed save; the old file at `path` is untouched.
// Reading:
//   VArchiver a(path, 1);
//   a.setTextMode(true);              // the first record's mode byte decides
//   if (!a.open(VArchiver::kRead)) ...;
//   VObject* top = a.getObject(nullptr);   // null for a null record or a damaged file
//   bool damaged = a.errorCode() != 0;     // check before close(), which clears it
//   a.close();
//
// Every long is an int32_t, little-endian. A class's putTo writes its body through the
// scalar operations and putObject; its getFrom reads the same in the same order.
// Objects written tracked (flag 0) are numbered and referred back to; temporaries made
// inside a putTo must be written untracked (putObject(tmp, 1) or `a << tmp`), because
// their address may be reused by a later object of the same stream.
//
// Damaged input never yields a half-filled success: reading past the end, an unknown
// tracking or record byte, a bad class or object index, a length or count larger than
// what is left, a class that is not archivable, or a record of another class than the
// place expects sets an archive error; from then on every read gives null or leaves the
// caller's variable unchanged.
//
// What a failed read made is freed. Objects the archiver makes are "loose" until the
// outermost getObject returns; then they belong to the caller. Inside a read:
//   - a class that keeps objects it read without owning them (the class library's
//     containers, references) holds them: a.holdRead(this, obj);
//   - a class that owns an object it read (frees it in its destructor) claims it:
//     a.claim(obj), so that no container frees it in its stead;
//   - a class that gives up an object it read and nobody owns hands it to
//     a.discard(obj), which frees it or passes it to the set-aside hook;
//   - when a read fails (an archive error or an exception), the archiver deletes the
//     failed object when it made it, and every loose object held by it (and what
//     those hold), each once, the latest first; a given `into` is left to its owner.
//     A failed reader keeps no pointer to objects it held (containers empty
//     themselves) and frees what it claimed (its destructor may do it);
//   - a reference back to an object freed during the read, by whoever, is a damaged
//     file; one freed along with a failed read takes the loose objects it held too.
class VOrdCollect;

class VArchiver : public VObject {
  VCLASS_DECLARE(VArchiver);

 public:
  enum OpenMode { kCreate = 0, kRead = 2, kWriteExisting = 4, kReadWrite = 6, kTemporary = 12 };
  enum ErrorCode {
    kNoError = 0,
    kUnknownClass = 1,    // "VArchiver: The class %s is unknown."
    kBadPosition = 2,
    kOldClassCode = 3,
    kOldObject = 4,
    kNoCallback = 5,
    kDamaged = 6,         // ends early, bad tag byte, bad index, length beyond the data
    kWrongClass = 7,      // a record read into an object of an unrelated class
    kNotArchivable = 8,   // a class without an archive body was read
  };

  // File archive on `path` (not yet open) when the path is non-empty or flag is 0;
  // memory archive, open at once, when the path is empty and flag is non-zero.
  VArchiver(const VString& path, int flag);
  explicit VArchiver(int flag = 1);
  // Memory archive, open, holding a copy of `size` bytes to read from position 0.
  VArchiver(const void* data, std::size_t size);
  ~VArchiver() override;  // closes; deletes the file made by kTemporary
  VArchiver(const VArchiver&) = delete;
  VArchiver& operator=(const VArchiver&) = delete;

  void setTextMode(bool on) { textMode = on; }
  bool isTextMode() const { return textMode; }
  // True while no write has failed since construction or the last open.
  bool ok() const { return !failed; }
  bool isOpen() const { return openBit; }
  bool isMemory() const { return memoryBit; }
  int errorCode() const { return errCode; }
  // The file's path (for kTemporary, the name made for it).
  const VString& path() const { return filePath; }
  // Bytes of a memory archive (kept after close until the next open or destruction).
  const std::vector<std::uint8_t>& buffer() const { return mem; }

  // Opens on `name` with `mode`. Writing (kCreate, kWriteExisting, kReadWrite) goes to a
  // temporary file beside the target that replaces it only when close() succeeds; a
  // target that is not a regular file (a device) is written in place. kTemporary makes
  // a new file with mkstemp in the system temporary directory, open for reading and
  // writing; it survives close() so it can be reopened with kRead, and is deleted with
  // the archiver. Result: open or not. Any other mode is refused.
  virtual bool open(int mode, const VString& name);
  virtual bool open(int mode);
  // Drops the tables, flushes and closes (a failed flush or close sets the failure
  // flag), clears the open and memory bits and the error code.
  virtual void close();
  // Drops the tables; when open, moves to position 0.
  virtual void rewind();

  // Writes one record; flag 0 takes the object's own tracking word. False when refused
  // (not open, error code set, failure flag set).
  virtual bool putObject(const VObject* object, int flag = 0);
  // Reads one record; the object (new unless `into` was filled) or null. With `into`,
  // the record must be of into's class or a subclass of it.
  virtual VObject* getObject(VObject* into, void* data, int flag);
  virtual VObject* getObject(VObject* into = nullptr);
  // The same where the place expects a class: a record of another class (also a back
  // reference) is refused with kWrongClass before anything is made; null records pass.
  VObject* getObject(VObject* into, const VClassRecord* expected);
  // Reads a collection (an array, an ordered collection or a subclass) whose every
  // element must be of elementClass or a subclass: each is checked before it is made.
  // With `into`, into is filled. The collection, or null.
  VObject* getCollection(VObject* into, const VClassRecord* elementClass);
  // The extra data by which getCollection tells a collection's getFrom its element class.
  static constexpr int kElementClassFlag = 0x454c;
  struct ElementClass {
    const VClassRecord* cls;
  };
  // The element class a collection's getFrom(archiver, data, flag) was given, or null.
  static const VClassRecord* ElementClassOf(const void* data, int flag) {
    return flag == kElementClassFlag && data ? static_cast<const ElementClass*>(data)->cls : nullptr;
  }
  // getObject expecting T (T's record when T is registered, else a check of the result;
  // wrong class: error kWrongClass and null).
  template <class T>
  T* getObjectAs(T* into = nullptr);

  // Ownership of what a read makes (see above).
  // True when the last getObject made its object: not a back reference, null or `into`.
  bool lastObjectMade() const { return lastMade; }
  // `holder` keeps `obj` without owning it; recorded when obj is loose, held by no one
  // yet and not being read itself (a reference back to an enclosing object).
  void holdRead(const VObject* holder, VObject* obj);
  // What `from` holds is held by `to` from now on (a container and its embedded array).
  void moveHeld(const VObject* from, const VObject* to);
  // The reader owns `obj` from now on; no container frees it. False, and nothing
  // done, for an object that cannot be the reader's to own: one read into a given
  // object (a member of another), one still being read, or one claimed already; the
  // reader must then refuse the record. True for null.
  bool claim(VObject* obj);
  // For a list that owns its elements and meets one still being read (a record that
  // refers back to the list's owner, which then lists it): the element is taken out of
  // `list` now and put back at `index`, claimed, once its own read has succeeded (and
  // is a `cls`); when that read fails it is freed as any failed object, the list keeps
  // no pointer to it. False, and nothing done, when `obj` is not being read.
  bool claimWhenRead(VObject* obj, VOrdCollect* list, int index, const VClassRecord* cls);
  // True when `obj` was read into a given object in this stream (a member, not made).
  bool wasReadInto(const VObject* obj) const { return readInto.count(obj) != 0; }
  // Frees the loose objects `holder` holds, with what they hold.
  void dropHeld(const VObject* holder);
  // The reader's owner frees `obj` now, in the middle of a sound read: what it holds
  // loose is freed, the stream keeps nothing of it, and a later reference back to it
  // is a damaged file.
  void forget(const VObject* obj);
  // True while `obj` was made by the read in progress and is neither claimed nor freed.
  bool isLoose(const VObject* obj) const { return loose.count(obj) != 0; }

  // A reader's refusals, the same for every class:
  // Marks the record being read as damaged (kDamaged), so that the whole read fails;
  // the text is "Class::getFrom(): why", or the archive's own text for a damaged file
  // when why is null. The first error stands.
  void refuse(const char* why = nullptr);
  // The one way a reader gives up an object it read and keeps no pointer to: when the
  // read in progress made `obj` and nobody owns it, what it holds loose is freed now and
  // the object itself goes to the set-aside hook, which owns it from then on (without a
  // hook it is deleted at once). Anything else (claimed, read in place, still being
  // read, referred to by a later record, not made by this read, null) is left to its
  // owner.
  void discard(VObject* obj);
  // Where discard() puts objects from now on, each once; an empty hook deletes them. The
  // hook must stay valid while this archiver reads (make its owner first).
  void setDiscardHook(std::function<void(VObject*)> hook) { discardHook = std::move(hook); }
  // Reads one record into `member`, an object embedded in the reader, which the record
  // must fill: a null record, a reference to another object or a record of another
  // class is refused (refuse(why)). True when the member was read.
  bool readInPlace(VObject& member, const char* why = nullptr);

  // Scalars. The put operations do nothing when not open; the get operations return
  // false and leave the variable unchanged when nothing could be read.
  virtual void putArray(const void* data, std::int32_t n, std::int32_t elementSize);
  virtual void putDouble(double value);
  virtual void putLong(std::int32_t value);
  virtual void putBytes(const void* data, std::int32_t n);
  virtual void putString(const char* text);  // null or "" writes the long 0
  virtual void putChar(char value);
  void putString(const std::string& text) { putString(text.c_str()); }

  virtual bool getArray(void* data, std::int32_t n, std::int32_t elementSize);
  virtual bool getDouble(double& value);
  virtual bool getLong(std::int32_t& value);
  virtual bool getBytes(void* data, std::int32_t n);
  // A new[] buffer holding the text (caller delete[]s it), or null for length 0. The
  // previous value of `text` is overwritten, not freed.
  virtual bool getString(char*& text);
  // Into a buffer of `capacity` bytes; a longer string is an archive error.
  bool getString(char* buffer, std::size_t capacity);
  // Null and empty strings both give "" (isNull, when given, tells them apart: length 0).
  bool getString(std::string& text, bool* isNull = nullptr);
  virtual bool getChar(char& value);

  // Raw byte access: nothing while closed or after an error (raw writes also while the
  // failure flag is set).
  virtual int rawGetChar();                      // the byte, or -1
  virtual void rawPutChar(int c);
  virtual int rawRead(void* data, int n);        // bytes read, or -1 when closed/error
  virtual int rawWrite(const void* data, int n);  // bytes written
  // Reads up to and including LF, at most `maximum` bytes, drops trailing CR/LF; buffer
  // holds maximum + 1. Result: the length of the line.
  virtual int readLine(char* buffer, int maximum);
  virtual void writeLine(const char* text);
  virtual void beginObject() {}
  virtual void endObject() {}

  // Sets the error code and reports `text` (or the code's own text) through error().
  void setError(int code, const char* text = nullptr);
  // The code's text with the current class name filled in.
  std::string errorText(int code) const;
  // Marks a failed write (ok() turns false; later writes are refused).
  void setFailure() { failed = true; }
  // A failed write whose cause was already reported (an object without archive body):
  // the caller has nothing to add. Kept through close().
  void setReportedFailure() { failed = reportedFailure = true; }
  bool failureReported() const { return reportedFailure; }
  // Bytes left to read.
  std::size_t remaining() const;
  // A count of items of at least `minBytes` each that must fit in what is left; an
  // archive error (false) otherwise.
  bool checkCount(std::int32_t count, std::size_t minBytes);
  const std::string& currentClassName() const { return className; }

  // Only classes the filter accepts may be read from this stream (others: kWrongClass);
  // for readers that expect a known family of classes. An empty filter accepts all.
  void setClassFilter(std::function<bool(const VClassRecord*)> filter) { classFilter = std::move(filter); }

  VArchiver& operator<<(std::int32_t v) { putLong(v); return *this; }
  VArchiver& operator<<(long v) { putLong(static_cast<std::int32_t>(v)); return *this; }
  VArchiver& operator<<(short v) { putLong(v); return *this; }
  VArchiver& operator<<(unsigned short v) { putLong(v); return *this; }
  VArchiver& operator<<(bool v) { putLong(v ? 1 : 0); return *this; }
  VArchiver& operator<<(char v) { putChar(v); return *this; }
  VArchiver& operator<<(double v) { putDouble(v); return *this; }
  VArchiver& operator<<(const char* v) { putString(v); return *this; }
  // Untracked record, written in full each time.
  VArchiver& operator<<(const VObject* v) { putObject(v, 1); return *this; }

  VArchiver& operator>>(std::int32_t& v) { getLong(v); return *this; }
  VArchiver& operator>>(long& v);
  VArchiver& operator>>(short& v);
  VArchiver& operator>>(unsigned short& v);
  VArchiver& operator>>(bool& v);
  VArchiver& operator>>(char& v) { getChar(v); return *this; }
  VArchiver& operator>>(double& v) { getDouble(v); return *this; }
  VArchiver& operator>>(float& v);
  VArchiver& operator>>(char*& v) { getString(v); return *this; }
  VArchiver& operator>>(VObject*& v) { v = getObject(v); return *this; }

 private:
  bool readable() const { return openBit && errCode == 0; }
  bool writable() const { return openBit && errCode == 0 && !failed; }
  bool readExact(void* data, std::size_t n);   // archive error when short
  bool writeRaw(const void* data, std::size_t n);
  bool readTextLong(std::int32_t& value);
  void dropTables();
  void damaged(const char* what = nullptr);
  bool openFile(int mode, const std::string& name);
  void closeFile();
  VObject* readRecord(VObject* into, void* data, int flag, const VClassRecord* expected);
  bool acceptClass(const VClassRecord* cls, const VObject* into, const VClassRecord* expected);
  void failRead(VObject* obj, bool made);
  void deleteLoose(std::vector<VObject*> objects);
  void wrongClass(const VObject* got);
  // A reference back to `obj` is a damaged file from now on (it is freed or given up).
  void untrack(const VObject* obj);
  // Every object's destructor: the reads in progress on this thread forget it, whoever
  // frees it (a reader, or the destructor of an object a reader gave up).
  friend class VObject;
  static void freed(const VObject* obj);
  // The stream keeps nothing of `obj`, and a later reference back to it is a damaged file.
  void unlist(const VObject* obj);
  bool freeingFailed = false;  // a failed read is freeing what it made
  VArchiver* outerReader = nullptr;  // the read this one is nested in, on this thread
  static thread_local VArchiver* readingNow;  // the innermost read in progress on this thread

  // state
  bool failed = false;
  bool reportedFailure = false;
  bool openBit = false;
  bool textMode = false;
  bool memoryBit = false;
  int errCode = 0;
  std::string className;
  VString filePath;

  // file
  std::FILE* file = nullptr;
  std::string targetPath;    // file replaced on a clean close; empty when written in place
  std::string workPath;      // file actually open
  bool wroteSomething = false;
  bool lastWasWrite = false;
  std::string tempName;       // file made by kTemporary, deleted with the archiver
  std::size_t pos = 0;
  std::size_t size = 0;

  // memory
  std::vector<std::uint8_t> mem;

  // tables
  bool haveWriteTables = false;
  std::unordered_map<const VClassRecord*, std::int32_t> writeClasses;
  std::unordered_map<const VObject*, std::int32_t> writeObjects;
  std::int32_t classCounter = 0;
  std::int32_t objectCounter = 0;
  bool haveReadTables = false;
  std::vector<VClassRecord*> readClasses;
  std::vector<VObject*> readObjects;
  std::unordered_map<const VObject*, std::size_t> readIndex;  // the latest entry at each address
  std::unordered_set<const VObject*> referencedBack;  // objects a later record refers to
  bool lastMade = false;  // the last getObject made its object (not a back reference)
  int reading = 0;        // getObject calls in progress
  std::unordered_set<const VObject*> loose;
  std::unordered_map<const VObject*, std::vector<VObject*>> held;
  std::unordered_set<const VObject*> isHeld;
  std::unordered_multiset<const VObject*> inProgress;  // objects whose body is being read
  std::unordered_set<const VObject*> readInto;  // objects given as `into`, for the stream
  std::unordered_set<const VObject*> claimed;   // for the stream
  struct PendingClaim {
    VObject* obj;
    VOrdCollect* list;
    int index;
    const VClassRecord* cls;
  };
  std::vector<PendingClaim> pendingClaims;  // claimWhenRead, the latest last
  // Kept out of readRecord's frame, which every level of nesting repeats: a record made
  // `obj`, a tracked record numbered it, a record referred back to it.
  [[gnu::noinline]] void madeLoose(VObject* obj);
  [[gnu::noinline]] void track(VObject* obj);
  [[gnu::noinline]] void referredBack(const VObject* obj);
  // After obj's body was read without error: its pending claims are done.
  [[gnu::noinline]] void completePendingClaims(VObject* obj);
  [[gnu::noinline]] void dropPendingClaims(const VObject* obj);
  std::function<bool(const VClassRecord*)> classFilter;
  std::function<void(VObject*)> discardHook;
  bool createMode = false;
  int depth = 0;
};

template <class T>
T* VArchiver::getObjectAs(T* into) {
  const VClassRecord* expected = nullptr;
  if constexpr (requires { T::classRecord(); }) expected = T::classRecord();
  const bool outermost = reading == 0;
  VObject* o = getObject(into, expected);
  if (!o) return nullptr;
  if (T* t = dynamic_cast<T*>(o)) return t;
  wrongClass(o);
  // Made here and handed to no one: freed with what it holds.
  if (lastMade && o != into) {
    if (outermost) {
      delete o;
    } else {
      failRead(o, true);
    }
  }
  return nullptr;
}

VCLASS_EXTERN(VArchiver);
