/*
 * Turns values into stream bytes and back for the archiver, over a stream that is either its
 * memory buffer or an open file. The put methods end in writeRaw and the get methods in readExact,
 * and those two alone here move pos and switch the file between writing and reading. Binary mode
 * stores numbers little-endian; text mode gives each number a line ended by CR LF and escapes
 * single characters that do not print. Values carry no type mark, so they must be read in the
 * order, size and mode they were written in.
 */
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/classlib/VArchiver.h"

// Raw bytes, scalars and strings, in binary and text mode.

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// As atol: leading blanks, optional sign, digits; 0 when none. Wraps to 32 bits.
std::int32_t parseLong(const char* p) {
  while (isSpace(*p)) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  // Unsigned arithmetic keeps overflow defined: "4294967297" comes out as 1, and "-5" as 0u - 5,
  // which the cast turns into -5.
  std::uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<std::uint32_t>(*p++ - '0');
  if (neg) v = 0u - v;
  return static_cast<std::int32_t>(v);
}

// As atof, independent of the locale.
double parseDouble(const char* p) {
  while (isSpace(*p)) ++p;
  // from_chars takes no leading plus, so it is skipped here, but not before a second sign: "+-5"
  // must stay unreadable and give 0.
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  double d = 0.0;
  auto res = std::from_chars(p, p + std::strlen(p), d);
  if (res.ec == std::errc::result_out_of_range) return std::strtod(p, nullptr);
  return res.ec == std::errc() ? d : 0.0;
}

}  // namespace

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
  // A C stream needs a reposition between a read and a following write, and pos is the position
  // that counts, so the first write after a read seeks to it. readExact does the reverse.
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
  // Checked before any byte moves, so a value that does not fit leaves the caller's variable as it
  // was.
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

// The buffer needs maximum + 1 bytes, as the NUL may land at buffer[maximum]. The line end counts
// towards maximum and is then stripped; a longer line leaves its rest in the stream for the next
// read. Meeting the end of the stream first is recorded as an error by readExact, so callers must
// look at errCode, not at the returned length.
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
    // Formats like printf's %g with six significant digits, so text mode can lose precision:
    // 1234567 becomes 1.23457e+06. One byte is kept back for the NUL, which to_chars does not
    // write.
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
  // For 0xE9, which is 233, the three digits are 233 >> 6 = 3, (233 >> 3) & 7 = 5 and 233 & 7 = 1,
  // giving \351. The backslash is escaped as well, or getChar would take it for the start of an
  // escape.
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
    // The low three bits of an ASCII digit are its value ('3' is 0x33), so "351" gives 192 + 40 +
    // 1 = 233.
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
    // Four bytes make one long, so 01 02 00 00 is written as 513. The n % 4 test must match the
    // one in getBytes, since nothing in the stream tells the two forms apart.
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
  // Gathered here first, so a read that fails part-way leaves the caller's data untouched.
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
  // Divides because the product itself could overflow: for elements of 65536 bytes the limit is
  // 32767, so 65536 of them are refused.
  if (n > INT32_MAX / elementSize) {
    damaged();
    return false;
  }
  return getBytes(data, n * elementSize);
}

// Null and empty text both become a lone zero length with no NUL after it, so a reader cannot tell
// them apart. Other text goes out raw with its NUL, unescaped even in text mode.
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
  // The text and its NUL need n < remaining(), so a length of 2 with just "ab" left is refused
  // before anything is allocated. A zero length has no NUL, hence the extra 1 that lets it end the
  // stream.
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

// The caller owns the new[] array and frees it with delete[]. A zero length gives a null pointer;
// on failure text is not touched.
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
  // A short is stored as a whole long and its low 16 bits are taken: FF FF FF FF and FF FF 00 00
  // both read as -1.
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
