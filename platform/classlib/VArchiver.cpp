/*
 * Stores object graphs as tagged records, in a file or in memory, and rebuilds them. putObject
 * writes a class name or a tracked object in full once and from then on by number; readRecord
 * builds its tables in the same order, so each number leads back to the same entry. The bodies
 * come from putTo and getFrom, which call the archiver again for nested records. A regular file is
 * written through a temporary that closeFile renames over the target when nothing has failed. An
 * error code, once set, stops records in both directions until close or a new open clears it.
 */
#include "platform/classlib/VArchiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VArchiverText.h"

// The stream: construction, files, tables, errors and records. Values are read and
// written in VArchiverValues.cpp; what a read makes is kept track of in
// VArchiverOwnership.cpp.

VCLASS_DEFINE(VArchiver, VObject)

std::string classlib::archiver::formatText(const char* format, const std::string& a, const std::string& b) {
  char text[512];
  // Text beyond 511 characters is cut off. A format with a single %s simply ignores b.
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

using classlib::archiver::formatText;

VArchiver::VArchiver(const VString& path, int flag) : filePath(path) {
  if (path.isEmpty() && flag != 0) {
    memoryBit = true;
    openBit = true;
  }
}

VArchiver::VArchiver(int flag) : VArchiver(VString(), flag) {}

VArchiver::VArchiver(const void* data, std::size_t n) : VArchiver(VString(), 1) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // With n == 0 the data pointer may be null, so it is not touched.
  if (n) mem.assign(p, p + n);
}

VArchiver::~VArchiver() {
  close();
  // tempName outlives close() so that the file can be reopened for reading; only here, or when
  // another temporary is opened, is it deleted.
  if (!tempName.empty()) ::unlink(tempName.c_str());
}

// ---- files ---------------------------------------------------------------

bool VArchiver::open(int mode, const VString& name) {
  if (openBit) close();
  filePath = name;
  return open(mode);
}

bool VArchiver::open(int mode) {
  failed = false;
  if (openBit) close();
  if (mode != kCreate && mode != kRead && mode != kWriteExisting && mode != kReadWrite && mode != kTemporary)
    return false;
  if (mode != kTemporary && filePath.isEmpty()) return false;
  if (!openFile(mode, filePath.str())) return false;
  openBit = true;
  errCode = 0;
  pos = 0;
  wroteSomething = false;
  lastWasWrite = false;
  // Lets closeFile replace the target even when nothing was written, so that creating an empty
  // archive still empties an old file.
  createMode = mode == kCreate;
  return true;
}

bool VArchiver::openFile(int mode, const std::string& name) {
  // closeFile takes an empty targetPath to mean that the file was opened in place and needs no
  // rename.
  targetPath.clear();
  if (mode == kRead) {
    file = std::fopen(name.c_str(), "rb");
    if (!file) return false;
    struct stat st;
    if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
      size = static_cast<std::size_t>(st.st_size);
    } else {
      size = SIZE_MAX / 2;  // a device or pipe: no known end
    }
    workPath = name;
    return true;
  }
  if (mode == kTemporary) {
    if (!tempName.empty()) ::unlink(tempName.c_str());
    tempName.clear();
    std::string tmp = classlib::MakeTempFile("", "calib3-", ".tmp");
    if (tmp.empty()) return false;
    file = std::fopen(tmp.c_str(), "w+b");
    if (!file) {
      ::unlink(tmp.c_str());
      return false;
    }
    workPath = tmp;
    tempName = tmp;
    // The generated name becomes the archive's path, so a later open(kRead) without a name finds
    // this file.
    filePath = VString(tmp);
    size = 0;
    return true;
  }

  // Writing. A target that exists and is not a regular file (a device) is written in place.
  struct stat st;
  bool exists = ::stat(name.c_str(), &st) == 0;
  if (mode == kWriteExisting && !exists) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    file = std::fopen(name.c_str(), mode == kCreate ? "wb" : "r+b");
    if (!file) return false;
    size = mode == kCreate ? 0 : SIZE_MAX / 2;
    workPath = name;
    return true;
  }
  // A regular file (or none yet): write a temporary beside it, renamed over it on close.
  std::string target = name;
  if (exists) {
    // rename would replace a symbolic link itself, so the link is resolved first and the file it
    // points to gets replaced.
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  // "/data/a.cal" splits into "/data/" and "a.cal", which makes the temporary
  // "/data/.a.cal.XXXXXX". It must lie in the target's own directory, because rename does not work
  // across file systems.
  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (dir.empty()) dir = "/";
  std::string tmp = classlib::MakeTempFile(dir, "." + base + ".", "");
  if (tmp.empty()) return false;
  std::FILE* f = std::fopen(tmp.c_str(), "w+b");
  if (!f) {
    ::unlink(tmp.c_str());
    return false;
  }
  size = 0;
  // kWriteExisting and kReadWrite may change only some of the bytes; the copy keeps the others
  // when the temporary takes the target's place.
  if (exists && mode != kCreate) {
    // Start from the old contents.
    std::FILE* old = std::fopen(target.c_str(), "rb");
    bool copied = old != nullptr;
    char buf[8192];
    while (copied) {
      std::size_t n = std::fread(buf, 1, sizeof buf, old);
      if (n == 0) break;
      if (std::fwrite(buf, 1, n, f) != n) copied = false;
      size += n;
    }
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // pass for a full copy.
    if (old && std::ferror(old)) copied = false;
    if (old) std::fclose(old);
    // The copy leaves f at its end, while open() starts with pos at 0, so the two are brought
    // together here.
    if (!copied || std::fseek(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      ::unlink(tmp.c_str());
      return false;
    }
  }
  // The new file gets the old one's permissions, or the usual ones for a new file.
  mode_t perm;
  if (exists) {
    perm = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A umask of 022 gives 0644. mkstemps creates its file as 0600, which would otherwise become
    // the mode of the saved file.
    perm = 0666 & ~mask;
  }
  ::fchmod(fileno(f), perm);
  file = f;
  workPath = tmp;
  targetPath = target;
  return true;
}

void VArchiver::closeFile() {
  bool good = std::fflush(file) == 0 && !std::ferror(file);
  bool replacing = !targetPath.empty();
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (replacing && good) good = ::fsync(fileno(file)) == 0;
  // Closing can still report a write error, so its result counts before the target is replaced.
  if (std::fclose(file) != 0) good = false;
  file = nullptr;
  if (!good) failed = true;
  if (replacing) {
    // After a failure, or when an existing file was opened but not written to, the temporary is
    // dropped and the target stays as it was.
    if (!failed && errCode == 0 && (wroteSomething || createMode)) {
      if (std::rename(workPath.c_str(), targetPath.c_str()) != 0) {
        failed = true;
        ::unlink(workPath.c_str());
      }
    } else {
      // close() clears errCode right after this, so an archive error during a save is carried over
      // into failed, where ok() can still see it.
      if (wroteSomething || createMode) failed = failed || errCode != 0;
      ::unlink(workPath.c_str());
    }
    workPath = targetPath;
    targetPath.clear();
  }
}

void VArchiver::close() {
  dropTables();
  // Must come before errCode is cleared below, since closeFile decides by it whether to replace
  // the target.
  if (file) closeFile();
  openBit = false;
  memoryBit = false;
  errCode = 0;
  pos = 0;
}

void VArchiver::rewind() {
  // Reading again from the start meets the same class names and objects again, so their numbering
  // has to restart at 0 too.
  dropTables();
  if (!openBit) return;
  pos = 0;
  if (file) {
    std::fflush(file);
    std::fseek(file, 0, SEEK_SET);
    lastWasWrite = false;
  }
}

// The tables point to objects without owning them, so clearing them deletes none.
void VArchiver::dropTables() {
  haveWriteTables = false;
  writeClasses.clear();
  writeObjects.clear();
  classCounter = 0;
  objectCounter = 0;
  haveReadTables = false;
  readClasses.clear();
  readObjects.clear();
  readIndex.clear();
  referencedBack.clear();
  readInto.clear();
  claimed.clear();
  pendingClaims.clear();
  depth = 0;
}

std::size_t VArchiver::remaining() const {
  if (!openBit) return 0;
  std::size_t end = memoryBit ? mem.size() : size;
  // A position at or past the end gives 0 instead of wrapping round to a huge unsigned number.
  return pos < end ? end - pos : 0;
}

// ---- errors --------------------------------------------------------------

std::string VArchiver::errorText(int code) const {
  switch (code) {
    case kUnknownClass: return formatText("VArchiver: The class %s is unknown.", className);
    case kBadPosition: return formatText("%s::getFrom(): Archived object data not in expected position.", className);
    case kOldClassCode:
      return formatText("%s::getFrom(): Old class code, cannot read new %s object from archive.", className, className);
    case kOldObject: return formatText("%s::getFrom(): Old %s object in archive, not supported.", className, className);
    case kNoCallback: return formatText("%s::getFrom(): Client does not contain specified callback.", className);
    case kDamaged:
      if (className.empty()) return "VArchiver: The archive is damaged or ends early.";
      return formatText("VArchiver: The archive is damaged or ends early (reading %s).", className);
    // kWrongClass and kNotArchivable also end up here when no text is given; the calls in this
    // file that set them pass their own.
    default: return formatText("%s: Archival error.", className);
  }
}

void VArchiver::setError(int code, const char* text) {
  if (errCode != 0 || code == 0) return;  // the first error stands
  errCode = code;
  std::string shown = text ? std::string(text) : errorText(code);
  error(shown.c_str());
}

void VArchiver::wrongClass(const VObject* got) {
  setError(kWrongClass, formatText("VArchiver: The class %s is not the class expected here.", got->className()).c_str());
}

void VArchiver::damaged(const char* what) { setError(kDamaged, what); }

bool VArchiver::checkCount(std::int32_t count, std::size_t minBytes) {
  // Dividing avoids the overflow that count * minBytes could have. With 100 bytes left and items
  // of at least 8, 12 pass and 13 are refused. A minBytes of 0 leaves only the test for a negative
  // count.
  if (count < 0 || (minBytes > 0 && static_cast<std::size_t>(count) > remaining() / minBytes)) {
    damaged();
    return false;
  }
  return true;
}

void VArchiver::refuse(const char* why) {
  if (!why) {
    setError(kDamaged);
    return;
  }
  // className names the record whose body is being read, because readRecord puts it back after
  // each nested record.
  const std::string text = className + "::getFrom(): " + why;
  setError(kDamaged, text.c_str());
}

namespace {

// Deepest nesting of records a read accepts; deeper data is refused as damaged
// instead of running out of stack (files nest a few dozen deep; a level of a
// sanitizer build takes some kilobytes of an 8 MB stack).
constexpr int kMaxDepth = 1000;

}  // namespace

// ---- records ---------------------------------------------------------------

bool VArchiver::putObject(const VObject* object, int flag) {
  // A null object is the single byte '0'. Any other record starts with the mode byte 'A' or 'B',
  // followed by 'O' and an object number, or by the class ('C' and a number, or 'c' and a name
  // line), the tracking byte and the body.
  if (!openBit || errCode != 0 || failed) return false;
  if (!object) {
    rawPutChar('0');
    return !failed;
  }
  const VClassRecord* cls = object->getClass();
  if (!cls) {
    failed = true;
    return false;
  }
  haveWriteTables = true;
  beginObject();
  rawPutChar(textMode ? 'A' : 'B');
  if (flag == 0) flag = object->trackingFlag();
  if (flag == 0) {
    auto it = writeObjects.find(object);
    if (it != writeObjects.end()) {
      rawPutChar('O');
      // The counter is raised before it is stored, so the first tracked object is kept as 1 and
      // written as 0, the index the reader uses.
      putLong(it->second - 1);
      endObject();
      return !failed;
    }
    // Entered before the body is written: an object that leads back to itself then becomes a
    // reference instead of an endless recursion.
    writeObjects.emplace(object, ++objectCounter);
  }
  auto c = writeClasses.find(cls);
  if (c != writeClasses.end()) {
    rawPutChar('C');
    putLong(c->second - 1);
  } else {
    // Nested records of the same class, written inside putTo, can already use the number.
    writeClasses.emplace(cls, ++classCounter);
    rawPutChar('c');
    writeLine(cls->name());
  }
  rawPutChar(flag != 0 ? 't' : 'o');
  // Records nested in the body set className to their own class, so the outer name is saved and
  // put back.
  std::string outer = std::move(className);
  className = cls->name();
  object->putTo(*this);
  className = std::move(outer);
  endObject();
  return !failed && errCode == 0;
}

thread_local VArchiver* VArchiver::readingNow = nullptr;

VObject* VArchiver::getObject(VObject* into) { return readRecord(into, nullptr, 1, nullptr); }

VObject* VArchiver::getObject(VObject* into, void* data, int flag) { return readRecord(into, data, flag, nullptr); }

VObject* VArchiver::getObject(VObject* into, const VClassRecord* expected) {
  return readRecord(into, nullptr, 1, expected);
}

VObject* VArchiver::getCollection(VObject* into, const VClassRecord* elementClass) {
  // This lives in the current stack frame, so a getFrom may use the pointer it receives only while
  // it runs. Without an element class the data is null and the plain getFrom is called.
  ElementClass element{elementClass};
  return readRecord(into, elementClass ? &element : nullptr, elementClass ? kElementClassFlag : 1, nullptr);
}

bool VArchiver::readInPlace(VObject& member, const char* why) {
  if (getObject(&member) == &member) return true;
  // Matters for a null record or a reference to another object, which come back without an error.
  // If getObject has already set one, that one stands.
  refuse(why);
  return false;
}

// ---- reading a record ---------------------------------------------------------

bool VArchiver::acceptClass(const VClassRecord* cls, const VObject* into, const VClassRecord* expected) {
  if (!cls->isArchivable()) {
    setError(kNotArchivable, formatText("Class %s is not archivable", cls->name()).c_str());
    return false;
  }
  // readRecord also sends back references through these checks, so a reference cannot bring in an
  // object whose class would be refused as a new record.
  if (classFilter && !classFilter(cls)) {
    setError(kWrongClass, formatText("VArchiver: The class %s is not the class expected here.", cls->name()).c_str());
    return false;
  }
  if (expected && !cls->isKindOf(expected)) {
    setError(kWrongClass, formatText("VArchiver: The class %s is not the class expected here.", cls->name()).c_str());
    return false;
  }
  if (into && !cls->isKindOf(into->getClass())) {
    setError(kWrongClass, formatText("VArchiver: The class %s cannot be read into a %s object.", cls->name(),
                                     into->className()).c_str());
    return false;
  }
  return true;
}

VObject* VArchiver::readRecord(VObject* into, void* data, int flag, const VClassRecord* expected) {
  lastMade = false;
  if (!readable()) return nullptr;
  haveReadTables = true;
  // depth counts the bodies now being read: a record inside 999 of them is accepted, one inside
  // 1000 is refused.
  if (depth >= kMaxDepth) {
    damaged("VArchiver: The archive is nested too deeply.");
    return nullptr;
  }

  // The outermost read hands everything it made to the caller.
  struct Outermost {
    VArchiver& a;
    explicit Outermost(VArchiver& a) : a(a) {
      // Only the first of several nested calls links this archiver in. outerReader remembers
      // another archiver that was already reading on this thread, and the destructor restores it
      // on every way out, exceptions included.
      if (a.reading++ == 0) {
        a.outerReader = readingNow;
        readingNow = &a;
      }
    }
    ~Outermost() {
      if (--a.reading == 0) {
        readingNow = a.outerReader;
        a.outerReader = nullptr;
        // Clearing only forgets the objects; it deletes none of them.
        a.loose.clear();
        a.held.clear();
        a.isHeld.clear();
      }
    }
  } outermost(*this);

  std::string outer = className;
  struct Restore {
    std::string& target;
    std::string& saved;
    ~Restore() { target = std::move(saved); }
  } restore{className, outer};

  VClassRecord* cls = nullptr;
  // Runs until a class is known; a mode byte only sets textMode and goes round again. The bytes
  // 'B', 'C', number 0 select binary mode and then the first class named in the stream.
  while (!cls) {
    int c = rawGetChar();
    if (c < 0) return nullptr;
    switch (c) {
      case 'A':
        textMode = true;
        break;
      case 'B':
        textMode = false;
        break;
      case 'C': {
        std::int32_t i = 0;
        if (!getLong(i)) return nullptr;
        if (i < 0 || static_cast<std::size_t>(i) >= readClasses.size()) {
          damaged("VArchiver::getFrom():  Bad class index.");
          return nullptr;
        }
        cls = readClasses[static_cast<std::size_t>(i)];
        className = cls->name();
        break;
      }
      case 'c': {
        char name[51];
        readLine(name, 50);
        // readLine returns a length, so a failed read shows only in errCode.
        if (errCode != 0) return nullptr;
        className = name;
        cls = findClass(name);
        if (!cls) {
          setError(kUnknownClass);
          return nullptr;
        }
        // Names are added in the order of their 'c' records, the order in which putObject numbered
        // them.
        readClasses.push_back(cls);
        break;
      }
      case 'O': {
        std::int32_t i = 0;
        if (!getLong(i)) return nullptr;
        // An empty slot is refused like an index past the end, since there is no object left to
        // return.
        if (i < 0 || static_cast<std::size_t>(i) >= readObjects.size() || !readObjects[static_cast<std::size_t>(i)]) {
          damaged("VArchiver::getFrom():  Bad object index.");
          return nullptr;
        }
        VObject* o = readObjects[static_cast<std::size_t>(i)];
        // The result may be an object other than into, so a caller that needs into filled has to
        // compare the pointers, as readInPlace does.
        if (o != into && !acceptClass(o->getClass(), into, expected)) return nullptr;
        referredBack(o);
        return o;
      }
      case '0':
        return nullptr;
      default:
        damaged();
        return nullptr;
    }
  }

  int tracking = rawGetChar();
  if (tracking < 0) return nullptr;
  if (tracking != 'o' && tracking != 't') {
    damaged();
    return nullptr;
  }
  // Checked before anything is made: a file chooses only among the classes that can
  // stand at this place.
  if (!acceptClass(cls, into, expected)) return nullptr;
  VObject* obj = into;
  bool made = false;
  if (!obj) {
    obj = cls->newInstance();
    if (!obj) {
      damaged(formatText("VArchiver: The class %s cannot be made from an archive.", cls->name()).c_str());
      return nullptr;
    }
    made = true;
    madeLoose(obj);
  } else {
    held.erase(obj);
    // Marks the object as the caller's, so that claim() refuses to hand it to a reader.
    readInto.insert(obj);
  }
  // Done before the body is read: the writer numbers an object ahead of those nested in it, and
  // the body may already refer back to it.
  if (tracking == 'o') track(obj);
  className = cls->name();
  ++depth;
  auto reads = inProgress.insert(obj);
  try {
    if (data) {
      obj->getFrom(*this, data, flag);
    } else {
      obj->getFrom(*this);
    }
  } catch (...) {
    inProgress.erase(reads);
    --depth;
    // The stream is left mid-record: nothing more can be read from it.
    if (errCode == 0) errCode = kDamaged;
    // Comes before failRead, which may free obj, so that no pending claim is left pointing to it.
    dropPendingClaims(obj);
    failRead(obj, made);
    throw;
  }
  inProgress.erase(reads);
  --depth;
  // The same object can be in the middle of more than one body; its claims wait until the last of
  // them is done.
  if (errCode == 0 && !pendingClaims.empty() && !inProgress.count(obj)) completePendingClaims(obj);
  // getFrom returns nothing, so a failure in the body shows only here. Testing after the pending
  // claims lets an error set there fail the record too.
  if (errCode != 0) {
    dropPendingClaims(obj);
    failRead(obj, made);
    return nullptr;
  }
  // Set last, because records nested in the body change the flag as well.
  lastMade = made;
  return obj;
}
