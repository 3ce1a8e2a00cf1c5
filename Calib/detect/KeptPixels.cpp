#include "Calib/detect/KeptPixels.h"

#include <algorithm>
#include <cstring>

bool KeptPixels::Keep(const std::string& file, const GreyImage& image, const std::vector<PixelBox>& boxes,
                      int margin) {
  auto entry = std::make_shared<Entry>();
  entry->width = image.Width();
  entry->height = image.Height();
  if (entry->width <= 0 || entry->height <= 0) return false;
  entry->tilesX = (entry->width + kTile - 1) / kTile;
  entry->tilesY = (entry->height + kTile - 1) / kTile;
  entry->place.assign(static_cast<std::size_t>(entry->tilesX) * entry->tilesY, -1);
  int count = 0;
  const PixelBox frame{0, 0, entry->width, entry->height};
  for (const PixelBox& b : boxes) {
    const PixelBox box =
        PixelBox{b.left - margin, b.top - margin, b.right + margin, b.bottom + margin}.Intersection(frame);
    if (box.IsEmpty()) continue;
    for (int ty = box.top / kTile; ty <= (box.bottom - 1) / kTile; ++ty)
      for (int tx = box.left / kTile; tx <= (box.right - 1) / kTile; ++tx) {
        int& at = entry->place[static_cast<std::size_t>(ty) * entry->tilesX + tx];
        if (at < 0) at = count++;
      }
  }
  const std::size_t size = static_cast<std::size_t>(count) * kTile * kTile;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = entries.find(file);
    const std::size_t old = it != entries.end() ? it->second->pixels.size() : 0;
    if (it != entries.end()) {
      bytes -= old;
      entries.erase(it);
    }
    if (count == 0 || bytes + size > bound) return false;
    bytes += size;
  }
  entry->pixels.assign(size, 0);
  for (int ty = 0; ty < entry->tilesY; ++ty)
    for (int tx = 0; tx < entry->tilesX; ++tx) {
      const int at = entry->place[static_cast<std::size_t>(ty) * entry->tilesX + tx];
      if (at < 0) continue;
      unsigned char* tile = entry->pixels.data() + static_cast<std::size_t>(at) * kTile * kTile;
      const int x0 = tx * kTile, w = std::min(kTile, entry->width - x0);
      for (int y = ty * kTile, r = 0; y < std::min((ty + 1) * kTile, entry->height); ++y, ++r)
        std::memcpy(tile + r * kTile, image.RowPointer(y) + x0, static_cast<std::size_t>(w));
    }
  std::lock_guard<std::mutex> guard(lock);
  entries[file] = std::move(entry);
  return true;
}

std::shared_ptr<const KeptPixels::Entry> KeptPixels::Find(const std::string& file, int width, int height) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = entries.find(file);
  if (it == entries.end() || it->second->width != width || it->second->height != height) return nullptr;
  return it->second;
}

GreyImage KeptPixels::Restore(const std::string& file, int width, int height) const {
  const std::shared_ptr<const Entry> entry = Find(file, width, height);
  if (!entry) return GreyImage(0, 0);
  GreyImage image(width, height);
  for (int ty = 0; ty < entry->tilesY; ++ty)
    for (int tx = 0; tx < entry->tilesX; ++tx) {
      const int at = entry->place[static_cast<std::size_t>(ty) * entry->tilesX + tx];
      if (at < 0) continue;
      const unsigned char* tile = entry->pixels.data() + static_cast<std::size_t>(at) * kTile * kTile;
      const int x0 = tx * kTile, w = std::min(kTile, width - x0);
      for (int y = ty * kTile, r = 0; y < std::min((ty + 1) * kTile, height); ++y, ++r)
        std::memcpy(image.RowPointer(y) + x0, tile + r * kTile, static_cast<std::size_t>(w));
    }
  return image;
}

bool KeptPixels::Covers(const std::string& file, int width, int height, const PixelBox& b) const {
  const std::shared_ptr<const Entry> entry = Find(file, width, height);
  if (!entry) return false;
  const PixelBox box = b.Intersection({0, 0, width, height});
  if (box.IsEmpty()) return true;
  for (int ty = box.top / kTile; ty <= (box.bottom - 1) / kTile; ++ty)
    for (int tx = box.left / kTile; tx <= (box.right - 1) / kTile; ++tx)
      if (entry->place[static_cast<std::size_t>(ty) * entry->tilesX + tx] < 0) return false;
  return true;
}

std::size_t KeptPixels::Bytes() const {
  std::lock_guard<std::mutex> guard(lock);
  return bytes;
}
