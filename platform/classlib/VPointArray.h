#pragma once

#include <cstdint>

#include "platform/classlib/VContainer.h"

// Points with integer coordinates in a VContainer of 8-byte elements (x then y, each a
// little-endian 32-bit integer), of which the first count() are in use. Archived as the
// container body and then the number of points in use.
class VPointArray : public VContainer {
  VCLASS_DECLARE(VPointArray);

 public:
  struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };

  VPointArray();
  ~VPointArray() override;

  int count() const { return used; }
  int capacity() const { return VContainer::count(); }
  // Appends a point, growing the room as needed.
  void add(Point p);
  // The point at i; (0, 0) outside 0..count-1.
  Point at(int i) const;
  // Replaces the point at i; nothing outside the range.
  void setAt(int i, Point p);
  void removeAll() { used = 0; }

  void reset() override;
  bool copyFrom(const VObject* other) override;
  bool isEqual(const VObject* other) const override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;

 protected:
  bool acceptsElementSize(std::int32_t size) const override { return size == kPointSize; }

 private:
  static constexpr std::int32_t kPointSize = 8;
  std::int32_t used = 0;
};

VCLASS_EXTERN(VPointArray);
