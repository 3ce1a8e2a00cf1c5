// The page directory of a TIFF file (the reduced-image cache): each page's size and
// description, read from the image directories alone, without decoding anything.

#include "platform/imagelib/ImageLibInternal.h"

#include <cstring>
#include <unordered_set>

namespace imagelib::detail {

namespace {

constexpr uint16_t kTagWidth = 256;
constexpr uint16_t kTagHeight = 257;
constexpr uint16_t kTagDescription = 270;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

class Reader {
 public:
  Reader(const std::vector<uint8_t>& file, bool little) : f(file), little(little) {}
  // Compares n with the bytes left instead of adding, so a huge at or n cannot wrap. U16 and U32
  // check nothing, so callers must ask here first.
  bool Has(uint64_t at, uint64_t n) const { return at <= f.size() && n <= f.size() - at; }
  uint16_t U16(size_t at) const {
    return little ? uint16_t(f[at] | f[at + 1] << 8) : uint16_t(f[at] << 8 | f[at + 1]);
  }
  uint32_t U32(size_t at) const {
    uint32_t a = f[at], b = f[at + 1], c = f[at + 2], d = f[at + 3];
    return little ? a | b << 8 | c << 16 | d << 24 : a << 24 | b << 16 | c << 8 | d;
  }
  const std::vector<uint8_t>& f;
  bool little;
};

}  // namespace

std::vector<PageInfo> TiffPages(const std::vector<uint8_t>& file, size_t limit) {
  std::vector<PageInfo> pages;
  if (file.size() < 8) return pages;
  bool little = file[0] == 'I' && file[1] == 'I';
  if (!little && !(file[0] == 'M' && file[1] == 'M')) return pages;
  Reader r(file, little);
  if (r.U16(2) != 42) return pages;
  std::unordered_set<uint32_t> seen;
  for (uint32_t at = r.U32(4); at != 0; ) {
    // An offset seen before means the directories link in a circle; stopping keeps the pages read
    // so far.
    if (pages.size() > limit || !seen.insert(at).second || !r.Has(at, 2)) break;
    uint16_t entries = r.U16(at);
    // Covers the entries and the 4-byte link after them, so the reads of both need no further
    // checks: 3 entries take 3 * 12 + 4 = 40 bytes.
    if (!r.Has(uint64_t(at) + 2, uint64_t(entries) * 12 + 4)) break;
    PageInfo page;
    for (uint16_t i = 0; i < entries; ++i) {
      size_t e = size_t(at) + 2 + size_t(i) * 12;
      uint16_t tag = r.U16(e), type = r.U16(e + 2);
      uint32_t count = r.U32(e + 4);
      if ((tag == kTagWidth || tag == kTagHeight) && count == 1 && (type == kTypeShort || type == kTypeLong)) {
        // A short fills only the first two bytes of the value field; read as 32 bits in a
        // big-endian file, 640 would become 640 << 16.
        uint32_t v = type == kTypeShort ? r.U16(e + 8) : r.U32(e + 8);
        int value = v > 0x7FFFFFFFu ? 0 : int(v);
        (tag == kTagWidth ? page.width : page.height) = value;
      } else if (tag == kTagDescription && count > 0) {
        // Up to 4 characters sit in the entry itself; longer text is at an offset from the file's
        // start.
        size_t from = count <= 4 ? e + 8 : r.U32(e + 8);
        if (!r.Has(from, count)) continue;
        const char* text = reinterpret_cast<const char*>(file.data() + from);
        // The text ends at its first zero byte or after count characters, so it may lack a
        // terminator.
        page.note.assign(text, strnlen(text, count));
      }
    }
    pages.push_back(std::move(page));
    at = r.U32(size_t(at) + 2 + size_t(entries) * 12);
  }
  return pages;
}

}  // namespace imagelib::detail
