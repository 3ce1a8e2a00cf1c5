#pragma once

#include <cstdint>
#include <vector>

#include "platform/classlib/VObject.h"

// A block of equally sized elements kept as bytes. Archived as the number of elements,
// the element size and then the element bytes (when there are elements).
//
//   VContainer c(4);   // elements of 4 bytes
//   c.resize(10);
//   std::memcpy(c.elementAt(3), &value, 4);
class VContainer : public VObject {
  VCLASS_DECLARE(VContainer);

 public:
  VContainer() = default;
  explicit VContainer(std::int32_t elementSize, std::int32_t count = 0);
  ~VContainer() override;

  std::int32_t count() const { return elements; }
  std::int32_t elementSize() const { return elemSize; }
  // Grows or shrinks to n elements (new ones zero); false when n or the size is refused.
  bool resize(std::int32_t n);
  // The bytes of element i, or null outside 0..count-1.
  std::uint8_t* elementAt(std::int32_t i);
  const std::uint8_t* elementAt(std::int32_t i) const;
  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }

  void reset() override;  // no elements; the element size stays
  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  bool isEqual(const VObject* other) const override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 protected:
  // Element sizes a subclass accepts from an archive; any positive size here.
  virtual bool acceptsElementSize(std::int32_t size) const { return size > 0; }

 private:
  std::int32_t elemSize = 1;
  std::int32_t elements = 0;
  std::vector<std::uint8_t> bytes;
};

VCLASS_EXTERN(VContainer);
