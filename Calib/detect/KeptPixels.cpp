/*
 * Keeps the parts of images around given boxes in memory, losslessly packed, under a file name and
 * within a byte bound. Keep marks the tiles the boxes touch, packs each one or stores it raw, and
 * enters the finished entry in the map. Restore and Covers look an entry up through Find and then
 * read it without the lock, which works because an entry is not changed once it is in the map and
 * the shared pointer keeps it alive. The lock guards the map and the byte total.
 */
#include "Calib/detect/KeptPixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// With 64 values to a block, b bits each fill exactly 8 b bytes, so every block starts on a whole
// byte.
constexpr int kBlock = 8;
constexpr int kBlocks = KeptPixels::kTile / kBlock;
constexpr std::size_t kTileBytes = std::size_t(KeptPixels::kTile) * KeptPixels::kTile;

// The number of bits needed for 0..range: 0 gives 0, 5 gives 3, 255 gives 8. The range must not be
// negative.
int BitsFor(int range) {
  int bits = 0;
  while (range >> bits) ++bits;
  return bits;
}

// Appends the tile (kTile rows of kTile) in blocks: per block its least value, its bits b,
// then its 64 values less the least, b bits each from the lowest. False (nothing
// appended) where that is not smaller than the tile.
bool PackTile(const unsigned char* tile, std::vector<unsigned char>& out) {
  int bits[kBlocks * kBlocks];
  unsigned char least[kBlocks * kBlocks];
  std::size_t size = 0;
  for (int b = 0; b < kBlocks * kBlocks; ++b) {
    // Blocks are numbered row by row; this is the top left pixel of block b, and stepping down one
    // pixel means adding kTile.
    const unsigned char* at = tile + (b / kBlocks) * kBlock * KeptPixels::kTile + (b % kBlocks) * kBlock;
    int lo = 255, hi = 0;
    for (int y = 0; y < kBlock; ++y)
      for (int x = 0; x < kBlock; ++x) {
        lo = std::min<int>(lo, at[y * KeptPixels::kTile + x]);
        hi = std::max<int>(hi, at[y * KeptPixels::kTile + x]);
      }
    least[b] = static_cast<unsigned char>(lo);
    bits[b] = BitsFor(hi - lo);
    // Two header bytes plus 8 per bit: a flat block takes 2 bytes, a range of 5 takes 26, and a
    // full range takes 66, more than the 64 raw ones.
    size += 2 + static_cast<std::size_t>(bits[b]) * kBlock;
  }
  // The size is known before anything is written, so a refusal leaves out untouched and the caller
  // can append the raw tile.
  if (size >= kTileBytes) return false;
  const std::size_t start = out.size();
  out.resize(start + size);
  // Taken after the resize, which may have moved the buffer.
  unsigned char* o = out.data() + start;
  for (int b = 0; b < kBlocks * kBlocks; ++b) {
    const unsigned char* at = tile + (b / kBlocks) * kBlock * KeptPixels::kTile + (b % kBlocks) * kBlock;
    *o++ = least[b];
    *o++ = static_cast<unsigned char>(bits[b]);
    std::uint64_t acc = 0;
    int held = 0;
    for (int y = 0; y < kBlock; ++y)
      for (int x = 0; x < kBlock; ++x) {
        acc |= static_cast<std::uint64_t>(at[y * KeptPixels::kTile + x] - least[b]) << held;
        held += bits[b];
        // Whole bytes leave at once, so at most 7 bits wait for the next value. After 64 values
        // none are left and the block needs no flush.
        while (held >= 8) {
          *o++ = static_cast<unsigned char>(acc);
          acc >>= 8;
          held -= 8;
        }
      }
  }
  return true;
}

// Mirrors PackTile block by block. No length is passed, so the input must be a complete tile that
// PackTile wrote.
void UnpackTile(const unsigned char* in, unsigned char* tile) {
  for (int b = 0; b < kBlocks * kBlocks; ++b) {
    unsigned char* at = tile + (b / kBlocks) * kBlock * KeptPixels::kTile + (b % kBlocks) * kBlock;
    const int least = *in++;
    const int bits = *in++;
    // For a flat block the mask is 0 and no data bytes are read: every pixel becomes the least
    // value.
    const unsigned mask = (1u << bits) - 1;
    std::uint64_t acc = 0;
    int held = 0;
    for (int y = 0; y < kBlock; ++y)
      for (int x = 0; x < kBlock; ++x) {
        // Values may straddle bytes, so bytes are added above the bits still held until one whole
        // value is there.
        while (held < bits) {
          acc |= static_cast<std::uint64_t>(*in++) << held;
          held += 8;
        }
        at[y * KeptPixels::kTile + x] = static_cast<unsigned char>(least + (acc & mask));
        acc >>= bits;
        held -= bits;
      }
  }
}

}  // namespace

// False means nothing is stored for this call. An empty image leaves an earlier entry of the same
// file in place; the later refusals, for no tiles or too many bytes, have already removed it.
bool KeptPixels::Keep(const std::string& file, const GreyImage& image, const std::vector<PixelBox>& boxes,
                      int margin) {
  auto entry = std::make_shared<Entry>();
  entry->width = image.Width();
  entry->height = image.Height();
  if (entry->width <= 0 || entry->height <= 0) return false;
  // Rounded up, so a width of kTile + 1 takes two tiles.
  entry->tilesX = (entry->width + kTile - 1) / kTile;
  entry->tilesY = (entry->height + kTile - 1) / kTile;
  const std::size_t tiles = static_cast<std::size_t>(entry->tilesX) * entry->tilesY;
  std::vector<char> wanted(tiles, 0);
  const PixelBox frame{0, 0, entry->width, entry->height};
  for (const PixelBox& b : boxes) {
    const PixelBox box =
        PixelBox{b.left - margin, b.top - margin, b.right + margin, b.bottom + margin}.Intersection(frame);
    if (box.IsEmpty()) continue;
    // Right and bottom are exclusive: a box ending at kTile touches tile 0 only, hence the - 1.
    // Overlapping boxes mark a tile once.
    for (int ty = box.top / kTile; ty <= (box.bottom - 1) / kTile; ++ty)
      for (int tx = box.left / kTile; tx <= (box.right - 1) / kTile; ++tx)
        wanted[static_cast<std::size_t>(ty) * entry->tilesX + tx] = 1;
  }
  entry->place.assign(tiles, kNone);
  entry->packed.assign(tiles, 0);
  unsigned char tile[kTileBytes];
  for (int ty = 0; ty < entry->tilesY; ++ty)
    for (int tx = 0; tx < entry->tilesX; ++tx) {
      const std::size_t t = static_cast<std::size_t>(ty) * entry->tilesX + tx;
      if (!wanted[t]) continue;
      // A tile past the frame's edge is filled out with 0.
      std::memset(tile, 0, sizeof tile);
      const int x0 = tx * kTile, w = std::min(kTile, entry->width - x0);
      for (int y = ty * kTile, r = 0; y < std::min((ty + 1) * kTile, entry->height); ++y, ++r)
        std::memcpy(tile + r * kTile, image.RowPointer(y) + x0, static_cast<std::size_t>(w));
      // The offset is taken before the tile is appended. The packed flag tells Restore how to read
      // the bytes found there.
      entry->place[t] = entry->bytes.size();
      entry->packed[t] = PackTile(tile, entry->bytes);
      if (!entry->packed[t]) entry->bytes.insert(entry->bytes.end(), tile, tile + kTileBytes);
    }
  entry->bytes.shrink_to_fit();
  const std::size_t size = entry->bytes.size();
  // Packing is finished by now, so other threads are held up only for the exchange in the map.
  std::lock_guard<std::mutex> guard(lock);
  auto it = entries.find(file);
  if (it != entries.end()) {
    // The old entry goes before the bound is tested, so a replacement is not counted twice: with a
    // bound of 100 and 90 in use, 40 of them by the old entry, a new one of 45 fits (50 + 45).
    bytes -= it->second->bytes.size();
    entries.erase(it);
  }
  if (size == 0 || bytes + size > bound) return false;
  bytes += size;
  entries[file] = std::move(entry);
  return true;
}

// An entry of another size counts as absent, so tile positions are never applied to an image of
// different dimensions. The returned pointer stays valid even if Keep replaces the entry
// meanwhile.
std::shared_ptr<const KeptPixels::Entry> KeptPixels::Find(const std::string& file, int width, int height) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = entries.find(file);
  if (it == entries.end() || it->second->width != width || it->second->height != height) return nullptr;
  return it->second;
}

GreyImage KeptPixels::Restore(const std::string& file, int width, int height) const {
  const std::shared_ptr<const Entry> entry = Find(file, width, height);
  // A 0 x 0 image tells the caller that nothing is kept for this file and size.
  if (!entry) return GreyImage(0, 0);
  GreyImage image(width, height);
  unsigned char tile[kTileBytes];
  for (int ty = 0; ty < entry->tilesY; ++ty)
    for (int tx = 0; tx < entry->tilesX; ++tx) {
      const std::size_t t = static_cast<std::size_t>(ty) * entry->tilesX + tx;
      // Tiles that were not kept are skipped, so the restored image is meaningful only where
      // Covers answers true.
      if (entry->place[t] == kNone) continue;
      const unsigned char* from = entry->bytes.data() + entry->place[t];
      if (entry->packed[t]) {
        UnpackTile(from, tile);
        from = tile;
      }
      // Cuts off the zero padding of tiles that reach past the right edge; the row loop does the
      // same at the bottom.
      const int x0 = tx * kTile, w = std::min(kTile, width - x0);
      for (int y = ty * kTile, r = 0; y < std::min((ty + 1) * kTile, height); ++y, ++r)
        std::memcpy(image.RowPointer(y) + x0, from + r * kTile, static_cast<std::size_t>(w));
    }
  return image;
}

bool KeptPixels::Covers(const std::string& file, int width, int height, const PixelBox& b) const {
  const std::shared_ptr<const Entry> entry = Find(file, width, height);
  if (!entry) return false;
  const PixelBox box = b.Intersection({0, 0, width, height});
  // A box wholly outside the frame needs no pixels, so it counts as covered once an entry exists.
  if (box.IsEmpty()) return true;
  for (int ty = box.top / kTile; ty <= (box.bottom - 1) / kTile; ++ty)
    for (int tx = box.left / kTile; tx <= (box.right - 1) / kTile; ++tx)
      if (entry->place[static_cast<std::size_t>(ty) * entry->tilesX + tx] == kNone) return false;
  return true;
}

// Counts the stored tile bytes only, not the per-tile tables or the map.
std::size_t KeptPixels::Bytes() const {
  std::lock_guard<std::mutex> guard(lock);
  return bytes;
}
