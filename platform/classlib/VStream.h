#pragma once

#include <cstdint>
#include <vector>

#include "platform/classlib/VObject.h"

// A byte stream in memory with a position, read and written like a file. Archived as
// the position, the length, the flags, the size of the data that follows (the length)
// and the bytes themselves.
//
//   VStream s;
//   s.write("abc", 3);
//   s.seek(0);
//   char c[3];
//   s.read(c, 3);
class VStream : public VObject {
  VCLASS_DECLARE(VStream);

 public:
  VStream() = default;
  ~VStream() override;

  // Bytes written at the position (the stream grows); the number written.
  virtual std::int32_t write(const void* data, std::int32_t n);
  // Bytes read from the position; the number read (fewer at the end).
  virtual std::int32_t read(void* data, std::int32_t n);
  // Moves to `position` (0..length); false when outside.
  virtual bool seek(std::int32_t position);
  virtual std::int32_t length() const { return static_cast<std::int32_t>(bytes.size()); }
  std::int32_t position() const { return pos; }
  std::uint16_t flags() const { return streamFlags; }
  void setFlags(std::uint16_t flags) { streamFlags = flags; }
  const std::vector<std::uint8_t>& contents() const { return bytes; }

  void reset() override;
  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 protected:
  // The bytes written after the header: the contents here, the buffer of a file.
  virtual const std::vector<std::uint8_t>* archivedData() const { return &bytes; }
  // Checks and takes a header and its data read from an archive; false refuses them.
  virtual bool takeArchived(std::int32_t position, std::int32_t length, std::uint16_t flags,
                            std::vector<std::uint8_t>&& data);

  std::int32_t pos = 0;
  std::uint16_t streamFlags = 0;
  std::vector<std::uint8_t> bytes;
};

VCLASS_EXTERN(VStream);
