/*
 * Stores points as raw container elements, each coordinate as four bytes, lowest first, whatever
 * the machine's byte order. The container supplies the capacity, while used counts the points that
 * are valid. Every change keeps used between 0 and the capacity, including a read from an archive,
 * where the count follows the container's data.
 */
#include "platform/classlib/VPointArray.h"

#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VPointArray, VContainer)

namespace {

void Store(std::uint8_t* p, std::int32_t v) {
  // Unsigned shifts give the same bytes for negative values too; 258 is stored as 2, 1, 0, 0.
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t Load(const std::uint8_t* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

VPointArray::VPointArray() : VContainer(kPointSize) {}

VPointArray::~VPointArray() = default;

void VPointArray::add(Point p) {
  // Growing by half keeps repeated adds cheap: capacity goes 0, 8, 12, 18. If resizing fails, the
  // point is not added.
  if (used == capacity() && !resize(capacity() < 8 ? 8 : capacity() + capacity() / 2)) return;
  setAt(used++, p);
}

VPointArray::Point VPointArray::at(int i) const {
  if (i < 0 || i >= used) return {};
  const std::uint8_t* e = elementAt(i);
  return {Load(e), Load(e + 4)};
}

void VPointArray::setAt(int i, Point p) {
  // The bound is the capacity, not used; storing a point here does not raise the count.
  if (i < 0 || i >= capacity()) return;
  std::uint8_t* e = elementAt(i);
  Store(e, p.x);
  Store(e + 4, p.y);
}

void VPointArray::reset() {
  VContainer::reset();
  used = 0;
}

bool VPointArray::copyFrom(const VObject* other) {
  auto* a = dynamic_cast<const VPointArray*>(other);
  if (!a || !VContainer::copyFrom(other)) return false;
  // Taken over only after the container's copy succeeded, so the count never runs ahead of the
  // elements.
  used = a->used;
  return true;
}

bool VPointArray::isEqual(const VObject* other) const {
  auto* a = dynamic_cast<const VPointArray*>(other);
  if (!a || a->used != used) return false;
  for (int i = 0; i < used; ++i) {
    // Only the used points are compared; spare capacity may differ between equal arrays.
    if (!(a->at(i) == at(i))) return false;
  }
  return true;
}

void VPointArray::putTo(VArchiver& archiver) const {
  VContainer::putTo(archiver);
  archiver.putLong(used);
}

void VPointArray::getFrom(VArchiver& archiver) {
  used = 0;
  VContainer::getFrom(archiver);
  std::int32_t n = 0;
  if (archiver.errorCode() != 0 || !archiver.getLong(n)) {
    reset();
    return;
  }
  // The count must fit the elements just read: with a capacity of 12, a count of 13 is damage and
  // 12 is accepted.
  if (n < 0 || n > capacity()) {
    reset();
    archiver.setError(VArchiver::kDamaged);
    return;
  }
  used = n;
}
