/*
 * Reads and writes a growing byte vector at a single shared position, and archives it as a header
 * followed by data. write(), read() and seek() keep the position within 0..length. Archiving
 * passes through two virtual hooks, archivedData() on the way out and takeArchived() on the way
 * in, so that a derived stream can store something other than its whole contents.
 */
#include "platform/classlib/VStream.h"

#include <climits>
#include <cstring>

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VStream, VObject)

VStream::~VStream() = default;

std::int32_t VStream::write(const void* data, std::int32_t n) {
  // Comparing with INT32_MAX - pos avoids overflowing the sum. A refused write returns 0 and
  // changes nothing.
  if (!data || n <= 0 || n > INT32_MAX - pos) return 0;
  const auto end = static_cast<std::size_t>(pos) + static_cast<std::size_t>(n);
  // Grows only when the write passes the end; overwriting in the middle keeps the bytes that
  // follow.
  if (end > bytes.size()) bytes.resize(end);
  std::memcpy(bytes.data() + pos, data, static_cast<std::size_t>(n));
  pos += n;
  return n;
}

std::int32_t VStream::read(void* data, std::int32_t n) {
  if (!data || n <= 0 || pos >= length()) return 0;
  if (n > length() - pos) n = length() - pos;
  std::memcpy(data, bytes.data() + pos, static_cast<std::size_t>(n));
  pos += n;
  return n;
}

bool VStream::seek(std::int32_t position) {
  // The length itself is allowed, as that is where appending starts.
  if (position < 0 || position > length()) return false;
  pos = position;
  return true;
}

void VStream::reset() {
  bytes.clear();
  pos = 0;
}

bool VStream::copyFrom(const VObject* other) {
  auto* s = dynamic_cast<const VStream*>(other);
  // Requires the very same class, not just a VStream, because only the fields declared here are
  // copied.
  if (!s || s->getClass() != getClass()) return false;
  bytes = s->bytes;
  pos = s->pos;
  streamFlags = s->streamFlags;
  return true;
}

bool VStream::copyTo(VObject* other) const {
  auto* s = dynamic_cast<VStream*>(other);
  return s && s->copyFrom(this);
}

void VStream::putTo(VArchiver& archiver) const {
  archiver.putLong(pos);
  archiver.putLong(length());
  archiver.putLong(streamFlags);
  const std::vector<std::uint8_t>* data = archivedData();
  // The data size is written apart from the length, since archivedData() may return a different
  // amount or null.
  const auto n = data ? static_cast<std::int32_t>(data->size()) : 0;
  archiver.putLong(n);
  if (n != 0) archiver.putBytes(data->data(), n);
}

void VStream::getFrom(VArchiver& archiver) {
  reset();
  std::int32_t position = 0, len = 0, flagsRead = 0, n = 0;
  if (!archiver.getLong(position) || !archiver.getLong(len) || !archiver.getLong(flagsRead) ||
      !archiver.getLong(n))
    return;
  // The count is checked before it sizes the allocation below.
  if (!archiver.checkCount(n, 1)) return;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(n));
  if (n != 0 && !archiver.getBytes(data.data(), n)) return;
  // Keeps the low 16 bits of the stored long, the width of streamFlags.
  const auto flags = static_cast<std::uint16_t>(static_cast<std::uint32_t>(flagsRead) & 0xFFFFu);
  if (!takeArchived(position, len, flags, std::move(data))) archiver.setError(VArchiver::kDamaged);
}

bool VStream::takeArchived(std::int32_t position, std::int32_t len, std::uint16_t flags,
                           std::vector<std::uint8_t>&& data) {
  // A memory stream's data is its contents.
  if (len < 0 || static_cast<std::size_t>(len) != data.size() || position < 0 || position > len) return false;
  // Reached after the checks, so a refused header leaves the members untouched.
  bytes = std::move(data);
  pos = position;
  streamFlags = flags;
  return true;
}
