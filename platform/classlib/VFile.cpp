/*
 * Puts stdio behind the stream calls: open() turns the mode bits into an fopen mode, and write()
 * and read() move bytes while pos is kept here rather than asked of stdio. lastWasWrite records
 * the direction, so that a switch between writing and reading passes through a reposition. The
 * stdio buffer is a member, which lets archivedData() hand out its bytes while the file is open;
 * once closed, the inherited bytes hold what an archive supplied.
 */
#include "platform/classlib/VFile.h"

#include <sys/stat.h>

#include <climits>

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VFile, VStream)

VFile::~VFile() { close(); }

bool VFile::open(const std::string& path, std::uint16_t mode) {
  close();
  const char* how = nullptr;
  if (mode & kCreate) {
    how = (mode & kRead) ? "w+b" : "wb";
  } else if ((mode & kRead) && (mode & kWrite)) {
    how = "r+b";
  } else if (mode & kRead) {
    how = "rb";
  } else if (mode & kWrite) {
    // Writing alone also takes r+b, because wb would empty the file; the file must therefore exist
    // already.
    how = "r+b";
  } else {
    return false;
  }
  file = std::fopen(path.c_str(), how);
  if (!file) return false;
  buffer.assign(kBufferSize, 0);
  // setvbuf must precede any other operation on the stream. stdio then works in the vector's
  // memory, so the vector may not be resized or cleared before fclose.
  std::setvbuf(file, reinterpret_cast<char*>(buffer.data()), _IOFBF, buffer.size());
  struct stat st;
  fileLength = 0;
  if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= INT32_MAX)
    fileLength = static_cast<std::int32_t>(st.st_size);
  filePath = path;
  streamFlags = mode;
  pos = 0;
  lastWasWrite = false;
  return true;
}

bool VFile::close() {
  if (!file) return true;
  bool good = std::fflush(file) == 0;
  // fclose stands first in the condition so that it runs even when the flush failed.
  good = std::fclose(file) == 0 && good;
  file = nullptr;
  buffer.clear();
  return good;
}

std::int32_t VFile::write(const void* data, std::int32_t n) {
  // The last test keeps pos from overflowing: with pos at INT32_MAX - 10, a request for 11 bytes
  // writes nothing and returns 0.
  if (!file || !data || n <= 0 || !(streamFlags & (kWrite | kCreate)) || n > INT32_MAX - pos) return 0;
  if (!lastWasWrite) {
    // C requires a reposition between input and output on an update stream; the seek also puts
    // stdio back at pos.
    std::fseek(file, pos, SEEK_SET);
    lastWasWrite = true;
  }
  const auto done = static_cast<std::int32_t>(std::fwrite(data, 1, static_cast<std::size_t>(n), file));
  pos += done;
  if (pos > fileLength) fileLength = pos;
  return done;
}

std::int32_t VFile::read(void* data, std::int32_t n) {
  if (!file || !data || n <= 0 || !(streamFlags & kRead)) return 0;
  if (lastWasWrite) {
    std::fflush(file);
    std::fseek(file, pos, SEEK_SET);
    lastWasWrite = false;
  }
  const auto done = static_cast<std::int32_t>(std::fread(data, 1, static_cast<std::size_t>(n), file));
  pos += done;
  return done;
}

bool VFile::seek(std::int32_t position) {
  if (!file || position < 0 || position > fileLength) return false;
  if (lastWasWrite) std::fflush(file);
  if (std::fseek(file, position, SEEK_SET) != 0) return false;
  pos = position;
  return true;
}

void VFile::reset() {
  close();
  VStream::reset();
  fileLength = 0;
}

const std::vector<std::uint8_t>* VFile::archivedData() const {
  if (file) return &buffer;
  return bytes.empty() ? nullptr : &bytes;  // a buffer read from an archive
}

bool VFile::takeArchived(std::int32_t position, std::int32_t len, std::uint16_t flags,
                         std::vector<std::uint8_t>&& data) {
  // The data is a whole buffer or nothing; the position lies within the file.
  if (len < 0 || position < 0 || position > len) return false;
  if (!data.empty() && data.size() != static_cast<std::size_t>(kBufferSize)) return false;
  // Reached only when the data is accepted, so refused data leaves the object and any open file as
  // they were.
  close();
  pos = position;
  fileLength = len;
  streamFlags = flags;
  bytes = std::move(data);  // kept as read; the file is closed
  return true;
}
