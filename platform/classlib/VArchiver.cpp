#include "platform/classlib/VArchiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VObjArray.h"
#include "platform/classlib/VOrdCollect.h"

VCLASS_DEFINE(VArchiver, VObject)

namespace {

// Deepest nesting of records a read accepts; deeper data is refused as damaged
// instead of running out of stack.
constexpr int kMaxDepth = 3000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// As atol: leading blanks, optional sign, digits; 0 when none. Wraps to 32 bits.
std::int32_t parseLong(const char* p) {
  while (isSpace(*p)) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  std::uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<std::uint32_t>(*p++ - '0');
  if (neg) v = 0u - v;
  return static_cast<std::int32_t>(v);
}

// As atof, independent of the locale.
double parseDouble(const char* p) {
  while (isSpace(*p)) ++p;
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  double d = 0.0;
  auto res = std::from_chars(p, p + std::strlen(p), d);
  if (res.ec == std::errc::result_out_of_range) return std::strtod(p, nullptr);
  return res.ec == std::errc() ? d : 0.0;
}

std::string formatText(const char* format, const std::string& a, const std::string& b = std::string()) {
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

}  // namespace

VArchiver::VArchiver(const VString& path, int flag) : filePath(path) {
  if (path.isEmpty() && flag != 0) {
    memoryBit = true;
    openBit = true;
  }
}

VArchiver::VArchiver(int flag) : VArchiver(VString(), flag) {}

VArchiver::VArchiver(const void* data, std::size_t n) : VArchiver(VString(), 1) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (n) mem.assign(p, p + n);
}

VArchiver::~VArchiver() {
  close();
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
  createMode = mode == kCreate;
  return true;
}

bool VArchiver::openFile(int mode, const std::string& name) {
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
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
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
    if (old && std::ferror(old)) copied = false;
    if (old) std::fclose(old);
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
  if (replacing && good) good = ::fsync(fileno(file)) == 0;
  if (std::fclose(file) != 0) good = false;
  file = nullptr;
  if (!good) failed = true;
  if (replacing) {
    if (!failed && errCode == 0 && (wroteSomething || createMode)) {
      if (std::rename(workPath.c_str(), targetPath.c_str()) != 0) {
        failed = true;
        ::unlink(workPath.c_str());
      }
    } else {
      if (wroteSomething || createMode) failed = failed || errCode != 0;
      ::unlink(workPath.c_str());
    }
    workPath = targetPath;
    targetPath.clear();
  }
}

void VArchiver::close() {
  dropTables();
  if (file) closeFile();
  openBit = false;
  memoryBit = false;
  errCode = 0;
  pos = 0;
}

void VArchiver::rewind() {
  dropTables();
  if (!openBit) return;
  pos = 0;
  if (file) {
    std::fflush(file);
    std::fseek(file, 0, SEEK_SET);
    lastWasWrite = false;
  }
}

void VArchiver::dropTables() {
  haveWriteTables = false;
  writeClasses.clear();
  writeObjects.clear();
  classCounter = 0;
  objectCounter = 0;
  haveReadTables = false;
  readClasses.clear();
  readObjects.clear();
  readInto.clear();
  claimed.clear();
  pendingClaims.clear();
  depth = 0;
}

std::size_t VArchiver::remaining() const {
  if (!openBit) return 0;
  std::size_t end = memoryBit ? mem.size() : size;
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
  if (count < 0 || (minBytes > 0 && static_cast<std::size_t>(count) > remaining() / minBytes)) {
    damaged();
    return false;
  }
  return true;
}

// ---- raw bytes -------------------------------------------------------------

bool VArchiver::writeRaw(const void* data, std::size_t n) {
  if (!writable()) return false;
  if (n == 0) return true;
  if (memoryBit) {
    if (pos + n > mem.size()) mem.resize(pos + n);
    std::memcpy(mem.data() + pos, data, n);
    pos += n;
    return true;
  }
  if (!file) return false;
  if (!lastWasWrite) {
    std::fseek(file, static_cast<long>(pos), SEEK_SET);
    lastWasWrite = true;
  }
  wroteSomething = true;
  std::size_t done = std::fwrite(data, 1, n, file);
  pos += done;
  size = std::max(size, pos);
  if (done != n) {
    failed = true;
    return false;
  }
  return true;
}

bool VArchiver::readExact(void* data, std::size_t n) {
  if (!readable()) return false;
  if (n == 0) return true;
  if (n > remaining()) {
    damaged();
    return false;
  }
  if (memoryBit) {
    std::memcpy(data, mem.data() + pos, n);
    pos += n;
    return true;
  }
  if (!file) return false;
  if (lastWasWrite) {
    std::fseek(file, static_cast<long>(pos), SEEK_SET);
    lastWasWrite = false;
  }
  std::size_t done = std::fread(data, 1, n, file);
  if (done != n) {
    // Put the position back so the caller's variable stays as it was.
    pos += done;
    damaged();
    return false;
  }
  pos += n;
  return true;
}

int VArchiver::rawGetChar() {
  std::uint8_t c;
  if (!readExact(&c, 1)) return -1;
  return c;
}

void VArchiver::rawPutChar(int c) {
  std::uint8_t b = static_cast<std::uint8_t>(c);
  writeRaw(&b, 1);
}

int VArchiver::rawRead(void* data, int n) {
  if (!readable()) return -1;
  if (n <= 0) return 0;
  if (!readExact(data, static_cast<std::size_t>(n))) return -1;
  return n;
}

int VArchiver::rawWrite(const void* data, int n) {
  if (n <= 0) return 0;
  return writeRaw(data, static_cast<std::size_t>(n)) ? n : 0;
}

int VArchiver::readLine(char* buffer, int maximum) {
  int len = 0;
  if (buffer) buffer[0] = '\0';
  if (!buffer || maximum <= 0 || !readable()) return 0;
  while (len < maximum) {
    int c = rawGetChar();
    if (c < 0) break;
    buffer[len++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  while (len > 0 && (buffer[len - 1] == '\r' || buffer[len - 1] == '\n')) --len;
  buffer[len] = '\0';
  return len;
}

void VArchiver::writeLine(const char* text) {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  writeRaw(text, n);
  if (n == 0 || (text[n - 1] != '\r' && text[n - 1] != '\n')) writeRaw("\r\n", 2);
}

// ---- scalars -------------------------------------------------------------

void VArchiver::putLong(std::int32_t value) {
  if (!openBit) return;
  if (textMode) {
    char line[24];
    std::snprintf(line, sizeof line, "%d", static_cast<int>(value));
    writeLine(line);
    return;
  }
  auto u = static_cast<std::uint32_t>(value);
  std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                       static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  writeRaw(b, 4);
}

bool VArchiver::readTextLong(std::int32_t& value) {
  char line[21];
  readLine(line, 20);
  if (errCode != 0) return false;
  value = parseLong(line);
  return true;
}

bool VArchiver::getLong(std::int32_t& value) {
  if (!readable()) return false;
  if (textMode) return readTextLong(value);
  std::uint8_t b[4];
  if (!readExact(b, 4)) return false;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

void VArchiver::putDouble(double value) {
  if (!openBit) return;
  if (textMode) {
    char line[64];
    auto res = std::to_chars(line, line + sizeof line - 1, value, std::chars_format::general, 6);
    *res.ptr = '\0';
    writeLine(line);
    return;
  }
  std::uint64_t u;
  std::memcpy(&u, &value, 8);
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
  writeRaw(b, 8);
}

bool VArchiver::getDouble(double& value) {
  if (!readable()) return false;
  if (textMode) {
    char line[101];
    readLine(line, 100);
    if (errCode != 0) return false;
    value = parseDouble(line);
    return true;
  }
  std::uint8_t b[8];
  if (!readExact(b, 8)) return false;
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  std::memcpy(&value, &u, 8);
  return true;
}

void VArchiver::putChar(char value) {
  if (!openBit) return;
  auto u = static_cast<unsigned char>(value);
  if (!textMode || (u >= 0x20 && u <= 0x7E && u != '\\')) {
    writeRaw(&u, 1);
    return;
  }
  char esc[5] = {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + ((u >> 3) & 7)),
                 static_cast<char>('0' + (u & 7)), '\0'};
  writeRaw(esc, 4);
}

bool VArchiver::getChar(char& value) {
  if (!readable()) return false;
  int c = rawGetChar();
  if (c < 0) return false;
  if (textMode && c == '\\') {
    std::uint8_t d[3];
    if (!readExact(d, 3)) return false;
    c = (((d[0] & 7) << 6) + ((d[1] & 7) << 3) + (d[2] & 7)) & 0xFF;
  }
  value = static_cast<char>(c);
  return true;
}

void VArchiver::putBytes(const void* data, std::int32_t n) {
  if (!openBit || n <= 0 || !data) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (!textMode) {
    writeRaw(p, static_cast<std::size_t>(n));
  } else if (n % 4 != 0) {
    for (std::int32_t i = 0; i < n; ++i) putChar(static_cast<char>(p[i]));
  } else {
    for (std::int32_t i = 0; i < n; i += 4) {
      std::uint32_t u = static_cast<std::uint32_t>(p[i]) | static_cast<std::uint32_t>(p[i + 1]) << 8 |
                        static_cast<std::uint32_t>(p[i + 2]) << 16 | static_cast<std::uint32_t>(p[i + 3]) << 24;
      putLong(static_cast<std::int32_t>(u));
    }
  }
}

bool VArchiver::getBytes(void* data, std::int32_t n) {
  if (!readable()) return false;
  if (n <= 0) return true;
  if (!data) return false;
  // Each byte takes at least one byte of the stream in every mode.
  if (!checkCount(n, 1)) return false;
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(n));
  if (!textMode) {
    if (!readExact(tmp.data(), tmp.size())) return false;
  } else if (n % 4 != 0) {
    for (std::int32_t i = 0; i < n; ++i) {
      char c;
      if (!getChar(c)) return false;
      tmp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
    }
  } else {
    for (std::int32_t i = 0; i < n; i += 4) {
      std::int32_t v;
      if (!getLong(v)) return false;
      auto u = static_cast<std::uint32_t>(v);
      for (int k = 0; k < 4; ++k) tmp[static_cast<std::size_t>(i + k)] = static_cast<std::uint8_t>(u >> (8 * k));
    }
  }
  std::memcpy(data, tmp.data(), tmp.size());
  return true;
}

void VArchiver::putArray(const void* data, std::int32_t n, std::int32_t elementSize) {
  if (n <= 0 || elementSize <= 0 || n > INT32_MAX / elementSize) return;
  putBytes(data, n * elementSize);
}

bool VArchiver::getArray(void* data, std::int32_t n, std::int32_t elementSize) {
  if (n <= 0 || elementSize <= 0) return readable();
  if (n > INT32_MAX / elementSize) {
    damaged();
    return false;
  }
  return getBytes(data, n * elementSize);
}

void VArchiver::putString(const char* text) {
  if (!openBit) return;
  std::size_t n = text ? std::strlen(text) : 0;
  if (n > static_cast<std::size_t>(INT32_MAX - 1)) {
    failed = true;
    return;
  }
  putLong(static_cast<std::int32_t>(n));
  if (n) writeRaw(text, n + 1);
}

bool VArchiver::getString(std::string& text, bool* isNull) {
  if (!readable()) return false;
  std::int32_t n = 0;
  if (!getLong(n)) return false;
  if (n < 0 || static_cast<std::size_t>(n) >= remaining() + (n == 0 ? 1 : 0)) {
    // The text and its NUL must both be there.
    damaged();
    return false;
  }
  if (n == 0) {
    text.clear();
    if (isNull) *isNull = true;
    return true;
  }
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  if (!readExact(s.data(), s.size())) return false;
  s.resize(static_cast<std::size_t>(n));
  // A stored text may hold a NUL of its own; it ends there, as it did when written.
  s.resize(std::strlen(s.c_str()));
  text = std::move(s);
  if (isNull) *isNull = false;
  return true;
}

bool VArchiver::getString(char*& text) {
  std::string s;
  bool isNull = false;
  if (!getString(s, &isNull)) return false;
  if (isNull) {
    text = nullptr;
    return true;
  }
  text = new char[s.size() + 1];
  std::memcpy(text, s.c_str(), s.size() + 1);
  return true;
}

bool VArchiver::getString(char* buffer, std::size_t capacity) {
  std::string s;
  if (!buffer || capacity == 0) return false;
  if (!getString(s)) return false;
  if (s.size() + 1 > capacity) {
    buffer[0] = '\0';
    damaged();
    return false;
  }
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return true;
}

VArchiver& VArchiver::operator>>(long& v) {
  std::int32_t x;
  if (getLong(x)) v = x;
  return *this;
}

VArchiver& VArchiver::operator>>(short& v) {
  std::int32_t x;
  if (getLong(x)) v = static_cast<short>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(x) & 0xFFFFu));
  return *this;
}

VArchiver& VArchiver::operator>>(unsigned short& v) {
  std::int32_t x;
  if (getLong(x)) v = static_cast<unsigned short>(static_cast<std::uint32_t>(x) & 0xFFFFu);
  return *this;
}

VArchiver& VArchiver::operator>>(bool& v) {
  std::int32_t x;
  if (getLong(x)) v = (static_cast<std::uint32_t>(x) & 0xFFFFu) != 0;
  return *this;
}

VArchiver& VArchiver::operator>>(float& v) {
  double d;
  if (getDouble(d)) v = static_cast<float>(d);
  return *this;
}

// ---- records ---------------------------------------------------------------

bool VArchiver::putObject(const VObject* object, int flag) {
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
      putLong(it->second - 1);
      endObject();
      return !failed;
    }
    writeObjects.emplace(object, ++objectCounter);
  }
  auto c = writeClasses.find(cls);
  if (c != writeClasses.end()) {
    rawPutChar('C');
    putLong(c->second - 1);
  } else {
    writeClasses.emplace(cls, ++classCounter);
    rawPutChar('c');
    writeLine(cls->name());
  }
  rawPutChar(flag != 0 ? 't' : 'o');
  std::string outer = std::move(className);
  className = cls->name();
  object->putTo(*this);
  className = std::move(outer);
  endObject();
  return !failed && errCode == 0;
}

VObject* VArchiver::getObject(VObject* into) { return readRecord(into, nullptr, 1, nullptr); }

VObject* VArchiver::getObject(VObject* into, void* data, int flag) { return readRecord(into, data, flag, nullptr); }

VObject* VArchiver::getObject(VObject* into, const VClassRecord* expected) {
  return readRecord(into, nullptr, 1, expected);
}

VObject* VArchiver::getCollection(VObject* into, const VClassRecord* elementClass) {
  ElementClass element{elementClass};
  return readRecord(into, elementClass ? &element : nullptr, elementClass ? kElementClassFlag : 1, nullptr);
}

// ---- ownership of what a read makes -----------------------------------------

void VArchiver::holdRead(const VObject* holder, VObject* obj) {
  if (!holder || !obj || obj == holder || !loose.count(obj) || isHeld.count(obj) || inProgress.count(obj)) return;
  held[holder].push_back(obj);
  isHeld.insert(obj);
}

void VArchiver::moveHeld(const VObject* from, const VObject* to) {
  auto it = held.find(from);
  if (it == held.end() || from == to) return;
  std::vector<VObject*> objects = std::move(it->second);
  held.erase(it);
  auto& target = held[to];
  target.insert(target.end(), objects.begin(), objects.end());
}

bool VArchiver::claim(VObject* obj) {
  if (!obj) return true;
  if (readInto.count(obj) || claimed.count(obj) || inProgress.count(obj)) return false;
  loose.erase(obj);
  claimed.insert(obj);
  return true;
}

bool VArchiver::claimWhenRead(VObject* obj, VOrdCollect* list, int index, const VClassRecord* cls) {
  if (!obj || !list || !inProgress.count(obj) || readInto.count(obj) || claimed.count(obj)) return false;
  if (index < 0 || index >= list->count() || list->idAt(index) != obj) return false;
  list->removeAt(index);
  pendingClaims.push_back({obj, list, index, cls});
  return true;
}

void VArchiver::dropPendingClaims(const VObject* obj) {
  // Claims waiting for this object's read lapse with it (kept out of readRecord's frame,
  // which every level of nesting repeats).
  if (pendingClaims.empty() || inProgress.count(obj)) return;
  std::erase_if(pendingClaims, [obj](const PendingClaim& p) { return p.obj == obj; });
}

void VArchiver::completePendingClaims(VObject* obj) {
  for (std::size_t i = 0; i < pendingClaims.size();) {
    if (pendingClaims[i].obj != obj) {
      ++i;
      continue;
    }
    const PendingClaim p = pendingClaims[i];
    pendingClaims.erase(pendingClaims.begin() + static_cast<std::ptrdiff_t>(i));
    // The stream has not failed since the claim, so the list's owner is alive.
    if (errCode != 0) continue;
    if ((p.cls && !obj->getClass()->isKindOf(p.cls)) || !claim(obj)) {
      damaged();
      continue;
    }
    p.list->insertAt(std::min(p.index, p.list->count()), obj);
  }
}

void VArchiver::dropHeld(const VObject* holder) {
  auto it = held.find(holder);
  if (it == held.end()) return;
  std::vector<VObject*> objects = std::move(it->second);
  held.erase(it);
  deleteLoose(std::move(objects));
}

void VArchiver::forget(const VObject* obj) {
  if (!obj) return;
  dropHeld(obj);
  loose.erase(obj);
  isHeld.erase(obj);
  claimed.erase(obj);
  readInto.erase(obj);
  // Its entry is the latest at its address: an earlier one was freed before it was made.
  for (auto o = readObjects.rbegin(); o != readObjects.rend(); ++o) {
    if (*o != obj) continue;
    *o = nullptr;
    break;
  }
}

void VArchiver::refuse(const char* why) {
  if (!why) {
    setError(kDamaged);
    return;
  }
  const std::string text = className + "::getFrom(): " + why;
  setError(kDamaged, text.c_str());
}

void VArchiver::discard(VObject* obj) {
  // Claimed, the archiver no longer frees it itself; what it holds goes first.
  if (!obj || !isLoose(obj) || !claim(obj)) return;
  dropHeld(obj);
  delete obj;
}

bool VArchiver::readInPlace(VObject& member, const char* why) {
  if (getObject(&member) == &member) return true;
  refuse(why);
  return false;
}

void VArchiver::deleteLoose(std::vector<VObject*> objects) {
  // The latest first: later objects may refer to earlier ones.
  for (auto o = objects.rbegin(); o != objects.rend(); ++o) {
    VObject* obj = *o;
    if (!loose.erase(obj)) continue;  // claimed or freed already
    isHeld.erase(obj);
    std::vector<VObject*> inner;
    if (auto h = held.find(obj); h != held.end()) {
      inner = std::move(h->second);
      held.erase(h);
    }
    delete obj;
    deleteLoose(std::move(inner));
  }
}

void VArchiver::failRead(VObject* obj, bool made) {
  if (!obj) return;
  if (!made) {
    // A list read in place may have failed after its elements were read (a derived
    // list's own checks): it must not keep the elements freed here.
    if (held.count(obj)) {
      if (auto* list = dynamic_cast<VOrdCollect*>(obj)) {
        list->reset();
      } else if (auto* array = dynamic_cast<VObjArray*>(obj)) {
        array->reset();
      }
    }
    dropHeld(obj);
    return;
  }
  // An object someone claimed while it was being read is theirs.
  if (!loose.count(obj)) return;
  deleteLoose({obj});
}

// ---- records ------------------------------------------------------------------

bool VArchiver::acceptClass(const VClassRecord* cls, const VObject* into, const VClassRecord* expected) {
  if (!cls->isArchivable()) {
    setError(kNotArchivable, formatText("Class %s is not archivable", cls->name()).c_str());
    return false;
  }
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
  if (depth >= kMaxDepth) {
    damaged("VArchiver: The archive is nested too deeply.");
    return nullptr;
  }

  // The outermost read hands everything it made to the caller.
  struct Outermost {
    VArchiver& a;
    explicit Outermost(VArchiver& a) : a(a) { ++a.reading; }
    ~Outermost() {
      if (--a.reading == 0) {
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
        if (errCode != 0) return nullptr;
        className = name;
        cls = findClass(name);
        if (!cls) {
          setError(kUnknownClass);
          return nullptr;
        }
        readClasses.push_back(cls);
        break;
      }
      case 'O': {
        std::int32_t i = 0;
        if (!getLong(i)) return nullptr;
        if (i < 0 || static_cast<std::size_t>(i) >= readObjects.size() || !readObjects[static_cast<std::size_t>(i)]) {
          damaged("VArchiver::getFrom():  Bad object index.");
          return nullptr;
        }
        VObject* o = readObjects[static_cast<std::size_t>(i)];
        if (o != into && !acceptClass(o->getClass(), into, expected)) return nullptr;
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
    // A new object at the address of one freed earlier in this stream starts afresh.
    held.erase(obj);
    isHeld.erase(obj);
    readInto.erase(obj);
    claimed.erase(obj);
    loose.insert(obj);
  } else {
    held.erase(obj);
    readInto.insert(obj);
  }
  if (tracking == 'o') readObjects.push_back(obj);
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
    dropPendingClaims(obj);
    failRead(obj, made);
    throw;
  }
  inProgress.erase(reads);
  --depth;
  if (errCode == 0 && !pendingClaims.empty() && !inProgress.count(obj)) completePendingClaims(obj);
  if (errCode != 0) {
    dropPendingClaims(obj);
    failRead(obj, made);
    return nullptr;
  }
  lastMade = made;
  return obj;
}
