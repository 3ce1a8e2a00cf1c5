/*
 * Gives grey images their pixel memory and copies rows in and out with bounds checks. Constructors
 * take a buffer from the current thread's pool or allocate one, and the destructor puts it back
 * while the pool has room. The pool is per thread, so it needs no lock.
 */
#include "Calib/detect/GreyImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Pixel buffers of images that were deleted, kept per thread for the next images: the
// detection chain makes and drops several images of one box size per target.
struct PooledBuffer {
  std::unique_ptr<unsigned char[]> data;
  size_t capacity;
};
struct BufferPool {
  std::vector<PooledBuffer> free;
  size_t bytes = 0;
};
constexpr size_t kPoolLimit = 16u << 20;
thread_local BufferPool pool;

}  // namespace

void GreyImage::Allocate() {
  const size_t size = static_cast<size_t>(w) * h;
  // Newest buffers are tried first. The upper bound keeps a small image from holding a huge
  // buffer: 10000 bytes accept capacities from 10000 to 24096.
  for (size_t i = pool.free.size(); i-- > 0;) {
    if (pool.free[i].capacity >= size && pool.free[i].capacity <= 2 * size + 4096) {
      pixels = std::move(pool.free[i].data);
      capacity = pool.free[i].capacity;
      pool.bytes -= capacity;
      pool.free.erase(pool.free.begin() + static_cast<long>(i));
      return;
    }
  }
  capacity = size > 0 ? size : 1;
  pixels.reset(new unsigned char[capacity]);
}

GreyImage::GreyImage(int width, int height) : w(std::max(width, 0)), h(std::max(height, 0)) {
  Allocate();
  // A reused buffer still holds an earlier image's pixels, so blank images must be cleared here.
  std::memset(pixels.get(), 0, static_cast<size_t>(w) * h);
}

GreyImage::GreyImage(int width, int height, Uninitialised) : w(std::max(width, 0)), h(std::max(height, 0)) {
  Allocate();
}

GreyImage::~GreyImage() {
  // A moved-from image has no buffer to return. When the pool is full, the unique_ptr frees the
  // memory instead.
  if (!pixels || pool.bytes + capacity > kPoolLimit || pool.free.size() >= 32) return;
  pool.bytes += capacity;
  pool.free.push_back({std::move(pixels), capacity});
}

int GreyImage::GetRow(int row, int channel, unsigned char* buffer) const {
  if (row < 0 || row >= h || (channel != 0 && channel != -1) || !buffer) return 0;
  std::memcpy(buffer, RowPointer(row), w);
  return 1;
}

int GreyImage::PutRow(int row, int channel, const unsigned char* buffer) {
  if (row < 0 || row >= h || (channel != 0 && channel != -1) || !buffer) return 0;
  std::memcpy(RowPointer(row), buffer, w);
  return 1;
}
