/*
 * Stores equally sized elements in one byte vector and moves them to and from an archive. The
 * element count times the element size gives the vector's length, and resizing, copying, clearing
 * and reading keep the three in step. Sizes are checked before any multiplication or allocation.
 */
#include "platform/classlib/VContainer.h"

#include <climits>
#include <cstring>

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VContainer, VObject)

VContainer::VContainer(std::int32_t elementSize, std::int32_t count) : elemSize(elementSize > 0 ? elementSize : 1) {
  // A refused count, such as a negative one, leaves the container empty, since the constructor
  // does not report it.
  resize(count);
}

VContainer::~VContainer() = default;

bool VContainer::resize(std::int32_t n) {
  // Dividing avoids overflow in the product. With 3-byte elements the largest count accepted is
  // 715827882; one more is refused and the contents stay as they were.
  if (n < 0 || n > INT32_MAX / elemSize) return false;
  bytes.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(elemSize), 0);
  elements = n;
  return true;
}

std::uint8_t* VContainer::elementAt(std::int32_t i) {
  if (i < 0 || i >= elements) return nullptr;
  return bytes.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(elemSize);
}

const std::uint8_t* VContainer::elementAt(std::int32_t i) const {
  return const_cast<VContainer*>(this)->elementAt(i);
}

void VContainer::reset() {
  bytes.clear();
  elements = 0;
}

bool VContainer::copyFrom(const VObject* other) {
  auto* c = dynamic_cast<const VContainer*>(other);
  // The target's own rule decides, so a subclass can refuse a source whose elements it cannot
  // hold.
  if (!c || !acceptsElementSize(c->elemSize)) return false;
  elemSize = c->elemSize;
  elements = c->elements;
  bytes = c->bytes;
  return true;
}

bool VContainer::copyTo(VObject* other) const {
  auto* c = dynamic_cast<VContainer*>(other);
  return c && c->copyFrom(this);
}

bool VContainer::isEqual(const VObject* other) const {
  auto* c = dynamic_cast<const VContainer*>(other);
  return c && (c == this || (c->elemSize == elemSize && c->elements == elements && c->bytes == bytes));
}

void VContainer::putTo(VArchiver& archiver) const {
  archiver.putLong(elements);
  archiver.putLong(elemSize);
  if (elements != 0) archiver.putArray(bytes.data(), elements, elemSize);
}

void VContainer::getFrom(VArchiver& archiver) {
  reset();
  std::int32_t n = 0, size = 0;
  if (!archiver.getLong(n) || !archiver.getLong(size)) return;
  // The object has already been reset, and its present element size is kept.
  if (n == 0 && size <= 0) return;  // an empty container of any size
  // The size test comes first because the division needs a positive size.
  if (!acceptsElementSize(size) || n < 0 || n > INT32_MAX / size) {
    archiver.setError(VArchiver::kDamaged);
    return;
  }
  // The bytes must be there before they are allocated.
  if (!archiver.checkCount(n, static_cast<std::size_t>(size))) return;
  std::vector<std::uint8_t> read(static_cast<std::size_t>(n) * static_cast<std::size_t>(size));
  if (n != 0 && !archiver.getArray(read.data(), n, size)) return;
  // Members change only after the whole block has arrived, so a failed read leaves an empty
  // container with its former element size.
  elemSize = size;
  elements = n;
  bytes = std::move(read);
}
