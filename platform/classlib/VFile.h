#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/classlib/VStream.h"

// A buffered file (1024-byte buffer) read and written like a stream. Archived as a
// stream whose data is the buffer: the position, the length, the flags (the open mode),
// the buffer size (0 when closed) and the buffer's bytes. A file read from an archive
// is closed; its path is not archived.
class VFile : public VStream {
  VCLASS_DECLARE(VFile);

 public:
  enum Mode : std::uint16_t { kRead = 1, kWrite = 2, kCreate = 4 };
  static constexpr std::int32_t kBufferSize = 1024;

  VFile() = default;
  ~VFile() override;  // closes
  VFile(const VFile&) = delete;
  VFile& operator=(const VFile&) = delete;

  // Opens `path`: kRead an existing file, kWrite | kCreate a new or emptied one, kRead |
  // kWrite an existing one for both. False when it cannot be opened.
  bool open(const std::string& path, std::uint16_t mode);
  // Flushes and closes; false when the flush or the close fails.
  bool close();
  bool isOpen() const { return file != nullptr; }
  const std::string& path() const { return filePath; }

  std::int32_t write(const void* data, std::int32_t n) override;
  std::int32_t read(void* data, std::int32_t n) override;
  bool seek(std::int32_t position) override;
  std::int32_t length() const override { return fileLength; }

  void reset() override;
  bool copyFrom(const VObject*) override { return false; }

 protected:
  const std::vector<std::uint8_t>* archivedData() const override;
  bool takeArchived(std::int32_t position, std::int32_t length, std::uint16_t flags,
                    std::vector<std::uint8_t>&& data) override;

 private:
  std::FILE* file = nullptr;
  std::string filePath;
  std::int32_t fileLength = 0;
  bool lastWasWrite = false;
  std::vector<std::uint8_t> buffer;  // the file's buffer while open
};

VCLASS_EXTERN(VFile);
