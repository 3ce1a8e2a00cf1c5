// Reduced loads at 1/8 scale from the DC coefficients alone, for baseline JPEGs.
//
// Only the entropy decoding costs anything at this scale, and it is sequential by nature.
// With restart markers the intervals are decoded on several threads. Without them the
// entropy-coded data is cut into pieces and every piece is decoded on its own from a
// guessed state (a block start at the piece's first bit). Huffman codes resynchronise:
// once a guessed decoding starts a block at the same bit as the true decoding, with the
// same place in the MCU, the two are the same from there on. A short sequential pass then
// walks the true decoding from piece to piece, decoding only the stretch before each piece
// fell into step, and takes the rest of each piece as it was decoded.

#include "platform/imagelib/ImageLibInternal.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace imagelib::detail {

namespace {

constexpr int kLook = 11;                  // bits of the fast Huffman lookup
constexpr size_t kPadding = 1024;          // zero bytes after the data: a block reads at most 248

struct HuffmanTable {
  bool defined = false;
  // DC: length and size category of the code that starts with the lookup's bits; AC: the
  // bits of code and value together and how far the coefficient index moves (64: end).
  struct Fast {
    uint8_t bits = 0;  // 0: longer than kLook, or no such code
    uint8_t value = 0;
  };
  std::array<Fast, 1 << kLook> fast{};
  int32_t maxCode[18] = {};  // for lengths 1..16, -1 when none; [17] sentinel
  int32_t valueOffset[17] = {};
  uint8_t values[256] = {};
  int count = 0;

  // Builds the table from the 16 counts and the symbols; false when they are not a code.
  bool Build(const uint8_t* counts, const uint8_t* symbols, int total, bool dc) {
    int code = 0, k = 0;
    std::array<uint16_t, 256> codes{};
    std::array<uint8_t, 256> lengths{};
    for (int len = 1; len <= 16; ++len) {
      valueOffset[len] = k - code;
      for (int i = 0; i < counts[len - 1]; ++i) {
        if (k >= total || code >= (1 << len)) return false;
        codes[size_t(k)] = uint16_t(code);
        lengths[size_t(k)] = uint8_t(len);
        ++code;
        ++k;
      }
      maxCode[len] = counts[len - 1] ? code - 1 : -1;
      code <<= 1;
    }
    maxCode[17] = 0x7FFFFFFF;
    std::memcpy(values, symbols, size_t(total));
    count = total;
    for (int i = 0; i < total; ++i) {
      uint8_t symbol = symbols[i];
      if (dc && symbol > 15) return false;
      int len = lengths[size_t(i)];
      if (len > kLook) continue;
      Fast entry;
      if (dc) {
        entry.bits = uint8_t(len);
        entry.value = symbol;
      } else {
        int run = symbol >> 4, size = symbol & 15;
        entry.bits = uint8_t(len + size);
        entry.value = uint8_t(size ? run + 1 : run == 15 ? 16 : 64);
      }
      int shift = kLook - len;
      for (int fill = 0; fill < (1 << shift); ++fill) fast[size_t((codes[size_t(i)] << shift) | fill)] = entry;
    }
    defined = true;
    return true;
  }

  // The symbol of a code longer than the lookup, with its length; false when no code fits.
  bool Slow(uint64_t word, int& length, uint8_t& symbol) const {
    for (int len = kLook + 1; len <= 16; ++len) {
      int32_t c = int32_t(word >> (64 - len));
      if (c <= maxCode[len]) {
        int at = valueOffset[len] + c;
        if (at < 0 || at >= count) return false;
        length = len;
        symbol = values[at];
        return true;
      }
    }
    return false;
  }
};

struct Slot {
  int component = 0;
  int dx = 0, dy = 0;  // block within the component's part of the MCU
  const HuffmanTable* dc = nullptr;
  const HuffmanTable* ac = nullptr;
};

struct Frame {
  int width = 0, height = 0, components = 0;
  int maxH = 1, maxV = 1;
  int h[3] = {1, 1, 1}, v[3] = {1, 1, 1};
  int quant[3] = {0, 0, 0};
  uint16_t dcQuant[4] = {0, 0, 0, 0};
  bool quantDefined[4] = {};
  HuffmanTable dcTables[4], acTables[4];
  std::vector<Slot> slots;  // blocks of one MCU in coding order
  int mcusPerRow = 0, mcuRows = 0;
  int64_t mcus = 0;
  int interval = 0;
  size_t scanAt = 0;

  int64_t Blocks() const { return mcus * int64_t(slots.size()); }
};


// Worker threads kept for the program's life, so that a load does not pay for starting
// them. Never destroyed: a static destructor would run while they wait.
class WorkerPool {
 public:
  static WorkerPool& Get() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
  }
  int Size() const { return int(threads.size()) + 1; }

  // Runs task(i) for every i in [0, n) on the workers and the calling thread; the first
  // exception a task throws passes to the caller once all have ended.
  void Run(int n, const std::function<void(int)>& task) {
    std::lock_guard<std::mutex> one(running);
    uint64_t round;
    {
      std::lock_guard<std::mutex> lock(m);
      current = &task;
      count = n;
      next = 0;
      finished = 0;
      failure = nullptr;
      round = ++generation;
    }
    wake.notify_all();
    Work(round);
    std::exception_ptr thrown;
    {
      std::unique_lock<std::mutex> lock(m);
      done.wait(lock, [this] { return finished == count; });
      current = nullptr;
      thrown = failure;
    }
    if (thrown) std::rethrow_exception(thrown);
  }

 private:
  WorkerPool() {
    int n = int(std::min(16u, std::max(1u, std::thread::hardware_concurrency()))) - 1;
    for (int i = 0; i < n; ++i) {
      try {
        threads.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    for (auto& t : threads) t.detach();
  }

  void Loop() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m);
        wake.wait(lock, [&] { return generation != seen; });
        seen = generation;
      }
      Work(seen);
    }
  }

  // Takes tasks of the given round until none are left.
  void Work(uint64_t round) {
    for (;;) {
      int i;
      const std::function<void(int)>* task;
      {
        std::lock_guard<std::mutex> lock(m);
        if (round != generation || next >= count) return;
        i = next++;
        task = current;
      }
      std::exception_ptr thrown;
      try {
        (*task)(i);
      } catch (...) {
        thrown = std::current_exception();
      }
      bool last;
      {
        std::lock_guard<std::mutex> lock(m);
        if (thrown && !failure) failure = thrown;
        last = ++finished == count;
      }
      if (last) done.notify_all();
    }
  }

  std::mutex running, m;
  std::condition_variable wake, done;
  const std::function<void(int)>* current = nullptr;
  std::exception_ptr failure;
  int count = 0, next = 0, finished = 0;
  uint64_t generation = 0;
  std::vector<std::thread> threads;
};

// Runs body(first, last) over [0, n) cut into `parts` ranges.
template <class Body>
void ParallelFor(int parts, int64_t n, const Body& body) {
  parts = int(std::max<int64_t>(1, std::min<int64_t>(parts, n)));
  if (parts == 1) {
    body(0, n);
    return;
  }
  WorkerPool::Get().Run(parts, [&](int i) { body(n * i / parts, n * (i + 1) / parts); });
}

// Reads the headers up to the scan; false for anything this decoder does not take.
bool ParseFrame(std::span<const uint8_t> f, Frame& frame) {
  if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return false;
  size_t at = 2;
  bool haveFrame = false;
  while (at + 4 <= f.size()) {
    if (f[at] != 0xFF) return false;
    uint8_t marker = f[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
    if (length < 2 || f.size() - at - 2 < length) return false;
    const uint8_t* d = f.data() + at + 4;
    size_t n = length - 2;
    if (marker == 0xC0 || marker == 0xC1) {
      if (haveFrame || n < 6 || d[0] != 8) return false;
      frame.height = d[1] << 8 | d[2];
      frame.width = d[3] << 8 | d[4];
      frame.components = d[5];
      if ((frame.components != 1 && frame.components != 3) || n < 6 + 3 * size_t(frame.components)) return false;
      if (frame.width == 0 || frame.height == 0) return false;  // height from a DNL marker
      if (frame.components == 3 && d[6] == 'R' && d[9] == 'G' && d[12] == 'B') return false;
      for (int c = 0; c < frame.components; ++c) {
        int hv = d[7 + 3 * c];
        frame.h[c] = hv >> 4;
        frame.v[c] = hv & 15;
        frame.quant[c] = d[8 + 3 * c];
        if (frame.h[c] < 1 || frame.h[c] > 4 || frame.v[c] < 1 || frame.v[c] > 4 || frame.quant[c] > 3) return false;
        frame.maxH = std::max(frame.maxH, frame.h[c]);
        frame.maxV = std::max(frame.maxV, frame.v[c]);
      }
      haveFrame = true;
    } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return false;  // progressive, lossless, hierarchical or arithmetic coding
    } else if (marker == 0xEE && n >= 5 && std::memcmp(d, "Adobe", 5) == 0) {
      return false;  // colour transform of its own
    } else if (marker == 0xDB) {
      size_t p = 0;
      while (p < n) {
        int precision = d[p] >> 4, id = d[p] & 15;
        size_t size = precision ? 129 : 65;
        if (id > 3 || precision > 1 || n - p < size) return false;
        frame.dcQuant[id] = precision ? uint16_t(d[p + 1] << 8 | d[p + 2]) : d[p + 1];
        frame.quantDefined[id] = true;
        p += size;
      }
    } else if (marker == 0xC4) {
      size_t p = 0;
      while (p < n) {
        if (n - p < 17) return false;
        int kind = d[p] >> 4, id = d[p] & 15;
        if (kind > 1 || id > 3) return false;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += d[p + 1 + size_t(i)];
        if (total > 256 || n - p - 17 < size_t(total)) return false;
        HuffmanTable& table = kind == 0 ? frame.dcTables[id] : frame.acTables[id];
        table = HuffmanTable();
        if (!table.Build(d + p + 1, d + p + 17, total, kind == 0)) return false;
        p += 17 + size_t(total);
      }
    } else if (marker == 0xDD) {
      if (n < 2) return false;
      frame.interval = d[0] << 8 | d[1];
    } else if (marker == 0xDA) {
      if (!haveFrame || n < 1 || d[0] != frame.components || n < 4 + 2 * size_t(frame.components)) return false;
      for (int s = 0; s < frame.components; ++s) {
        int tables = d[2 + 2 * s];
        int dcId = tables >> 4, acId = tables & 15;
        if (dcId > 3 || acId > 3 || !frame.dcTables[dcId].defined || !frame.acTables[acId].defined) return false;
        // Scan components in frame order, as every baseline writer sends them.
        int c = s;
        if (!frame.quantDefined[frame.quant[c]]) return false;
        int bh = frame.components == 1 ? 1 : frame.h[c], bv = frame.components == 1 ? 1 : frame.v[c];
        for (int y = 0; y < bv; ++y)
          for (int x = 0; x < bh; ++x) frame.slots.push_back(Slot{c, x, y, &frame.dcTables[dcId], &frame.acTables[acId]});
      }
      size_t tail = 1 + 2 * size_t(frame.components);
      if (d[tail] != 0 || d[tail + 1] != 63 || d[tail + 2] != 0) return false;
      if (frame.slots.size() > 10) return false;
      frame.scanAt = at + 2 + length;
      break;
    } else if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      return false;
    }
    at += 2 + length;
  }
  if (frame.scanAt == 0) return false;
  if (frame.components == 1) {
    frame.maxH = frame.maxV = frame.h[0] = frame.v[0] = 1;
  }
  frame.mcusPerRow = (frame.width + 8 * frame.maxH - 1) / (8 * frame.maxH);
  frame.mcuRows = (frame.height + 8 * frame.maxV - 1) / (8 * frame.maxV);
  frame.mcus = int64_t(frame.mcusPerRow) * frame.mcuRows;
  return true;
}

// The entropy-coded data without stuffed zeros and with the restart markers taken out, in
// `data` (`size` bytes, then kPadding zero bytes); `restarts` gets the byte where each
// interval after the first begins. False when the restart markers are out of order. Ranges
// of the file are measured, then cleaned into their places, on several threads.
struct Unstuffed {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::vector<size_t> restarts;
};

bool Unstuff(const uint8_t* f, size_t fileSize, size_t from, int parts, Unstuffed& out) {
  struct Range {
    size_t begin = 0, end = 0;   // in the file
    size_t length = 0, at = 0;   // cleaned length, and where it goes
    std::vector<std::pair<size_t, int>> restarts;  // offset in the range's output, marker number
    bool last = false;                            // the scan ends in this range
  };
  size_t total = fileSize - from;
  parts = int(std::max<size_t>(1, std::min<size_t>(size_t(parts), total / 4096)));
  std::vector<Range> ranges(static_cast<size_t>(parts));
  for (int i = 0; i < parts; ++i) {
    size_t b = from + total * size_t(i) / size_t(parts);
    if (i > 0) b = std::max(b, ranges[size_t(i) - 1].begin);
    while (b > from && b < fileSize && f[b - 1] == 0xFF) ++b;  // never between 0xFF and what follows
    ranges[size_t(i)].begin = b;
    if (i > 0) ranges[size_t(i) - 1].end = b;
  }
  ranges.back().end = fileSize;
  // Walks a range; with `to`, writes the cleaned bytes there.
  auto clean = [f, fileSize](Range& range, uint8_t* to) {
    size_t length = 0;
    const uint8_t* p = f + range.begin;
    const uint8_t* end = f + range.end;
    while (p < end) {
      const uint8_t* ff = static_cast<const uint8_t*>(std::memchr(p, 0xFF, size_t(end - p)));
      const uint8_t* stop = ff ? ff : end;
      if (to) std::memcpy(to + length, p, size_t(stop - p));
      length += size_t(stop - p);
      if (!ff || ff + 1 >= f + fileSize) break;
      uint8_t next = ff[1];
      if (next == 0x00) {
        if (to) to[length] = 0xFF;
        ++length;
        p = ff + 2;
      } else if (next == 0xFF) {
        p = ff + 1;  // fill byte
      } else if (next >= 0xD0 && next <= 0xD7) {
        if (!to) range.restarts.emplace_back(length, next - 0xD0);
        p = ff + 2;
      } else {
        range.last = true;  // the end of the scan
        break;
      }
    }
    range.length = length;
  };
  ParallelFor(parts, parts, [&](int64_t a, int64_t b) {
    for (int64_t i = a; i < b; ++i) clean(ranges[size_t(i)], nullptr);
  });
  size_t size = 0;
  int expected = 0, used = 0;
  for (Range& range : ranges) {
    range.at = size;
    for (auto [at, number] : range.restarts) {
      if (number != expected) return false;
      expected = (expected + 1) % 8;
      out.restarts.push_back(size + at);
    }
    size += range.length;
    ++used;
    if (range.last) break;
  }
  out.data.reset(new uint8_t[size + kPadding]);
  out.size = size;
  uint8_t* data = out.data.get();
  ParallelFor(used, used, [&](int64_t a, int64_t b) {
    for (int64_t i = a; i < b; ++i) clean(ranges[size_t(i)], data + ranges[size_t(i)].at);
  });
  std::memset(data + size, 0, kPadding);
  return true;
}

// Big-endian bits from a byte array, refilled without branches: after Refill at least 56
// bits are valid at the top of `buf`.
struct Bits {
  const uint8_t* base;
  const uint8_t* p;
  uint64_t buf = 0;
  int count = 0;
  Bits(const uint8_t* data, uint64_t bit) : base(data), p(data + (bit >> 3)) {
    Refill();
    Drop(int(bit & 7));
  }
  uint64_t Position() const { return uint64_t(p - base) * 8 - uint64_t(count); }
  void Refill() {
    uint64_t word;
    std::memcpy(&word, p, 8);
    buf |= __builtin_bswap64(word) >> count;
    p += (63 - count) >> 3;
    count |= 56;
  }
  void Drop(int n) {
    buf <<= n;
    count -= n;
  }
};

// Decodes one block from `bit`: its DC difference, and the bit after it. False when a code
// is not in its table.
inline bool DecodeBlock(const uint8_t* data, uint64_t& bit, const Slot& slot, int& dcDiff) {
  Bits b(data, bit);
  const HuffmanTable& dc = *slot.dc;
  HuffmanTable::Fast e = dc.fast[size_t(b.buf >> (64 - kLook))];
  int length = e.bits, size = e.value;
  if (!length) {
    uint8_t symbol;
    if (!dc.Slow(b.buf, length, symbol)) return false;
    size = symbol;
  }
  int diff = 0;
  if (size) {
    int raw = int((b.buf << length) >> (64 - size));
    diff = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
  }
  b.Drop(length + size);
  dcDiff = diff;
  const HuffmanTable& ac = *slot.ac;
  int k = 1;
  for (;;) {
    // Two fast codes fit in one refill (at most kLook + 15 bits each).
    b.Refill();
    e = ac.fast[size_t(b.buf >> (64 - kLook))];
    if (e.bits) {
      b.Drop(e.bits);
      k += e.value;
      if (k >= 64) break;
      e = ac.fast[size_t(b.buf >> (64 - kLook))];
      if (e.bits) {
        b.Drop(e.bits);
        k += e.value;
        if (k >= 64) break;
        continue;
      }
      b.Refill();
    }
    uint8_t symbol;
    if (!ac.Slow(b.buf, length, symbol)) return false;
    int run = symbol >> 4;
    size = symbol & 15;
    b.Drop(length + size);
    if (size)
      k += run + 1;
    else if (run == 15)
      k += 16;
    else
      break;
    if (k >= 64) break;
  }
  bit = b.Position();
  return true;
}

// One piece decoded from a guessed block start: every block's first bit, place in the MCU
// and DC difference, up to the first block that starts at or after `endBit`.
struct Piece {
  std::vector<uint32_t> bits;
  std::vector<uint8_t> slots;
  std::vector<int16_t> diffs;
  std::vector<size_t> guesses;  // blocks decoded after a bad code, from a new guess
  uint64_t endBit = 0;      // where the block after the last one starts, and its place
  int endSlot = 0;
};

void DecodePiece(const Frame& frame, const uint8_t* data, uint64_t beginBit, uint64_t endBit, Piece& piece) {
  size_t perMcu = frame.slots.size();
  size_t estimate = size_t((endBit - beginBit) / 24) + 16;
  piece.bits.reserve(estimate);
  piece.slots.reserve(estimate);
  piece.diffs.reserve(estimate);
  uint64_t bit = beginBit;
  size_t slot = 0;
  while (bit < endBit) {
    uint64_t start = bit;
    int diff = 0;
    if (!DecodeBlock(data, bit, frame.slots[slot], diff)) {
      // Not a code here: guess again one bit on.
      bit = start + 1;
      slot = 0;
      piece.guesses.push_back(piece.bits.size());
      continue;
    }
    piece.bits.push_back(uint32_t(start));
    piece.slots.push_back(uint8_t(slot));
    piece.diffs.push_back(int16_t(diff));
    slot = slot + 1 == perMcu ? 0 : slot + 1;
  }
  piece.endBit = bit;
  piece.endSlot = int(slot);
}

// The DC differences of every block in coding order, without restart markers. False when
// the data does not decode.
bool DecodeWithoutRestarts(const Frame& frame, const uint8_t* d, size_t dataBytes, int pieces,
                           std::vector<int16_t>& diffs) {
  uint64_t totalBits = uint64_t(dataBytes) * 8;
  int64_t blocks = frame.Blocks();
  // Every block takes at least two bits: a size that claims more blocks is a damaged file.
  if (totalBits >= (uint64_t(1) << 32) || uint64_t(blocks) * 2 > totalBits) return false;
  pieces = int(std::max<int64_t>(1, std::min<int64_t>(pieces, blocks / 64)));
  std::vector<Piece> decoded(static_cast<size_t>(pieces));
  auto bounds = [&](int i) { return totalBits * uint64_t(i) / uint64_t(pieces) / 8 * 8; };
  ParallelFor(pieces, pieces, [&](int64_t a, int64_t b) {
    for (int64_t i = a; i < b; ++i) DecodePiece(frame, d, bounds(int(i)), bounds(int(i) + 1), decoded[size_t(i)]);
  });
  // Decoding from block `at` on gives `needed` blocks before it meets a bad code.
  auto straight = [](const Piece& p, size_t at, size_t needed, bool fromTrueStart) {
    for (size_t g : p.guesses)
      if ((g > at || fromTrueStart) && g - at < needed) return false;
    return true;
  };
  if (!straight(decoded[0], 0, size_t(blocks), true)) return false;
  diffs.clear();
  diffs.reserve(size_t(blocks));
  const size_t perMcu = frame.slots.size();
  auto take = [&](const Piece& p, size_t from) {
    size_t room = size_t(blocks) - diffs.size();
    size_t n = std::min(room, p.diffs.size() - from);
    diffs.insert(diffs.end(), p.diffs.begin() + long(from), p.diffs.begin() + long(from + n));
  };
  take(decoded[0], 0);
  uint64_t bit = decoded[0].endBit;
  size_t slot = size_t(decoded[0].endSlot);
  for (int i = 1; i < pieces && int64_t(diffs.size()) < blocks; ++i) {
    const Piece& p = decoded[size_t(i)];
    size_t at = 0;
    bool joined = false;
    while (int64_t(diffs.size()) < blocks) {
      while (at < p.bits.size() && p.bits[at] < bit) ++at;
      if (at == p.bits.size()) break;  // never fell into step: carry on into the next piece
      if (p.bits[at] == bit && p.slots[at] == slot) {
        joined = true;
        break;
      }
      int diff = 0;
      if (bit > totalBits || !DecodeBlock(d, bit, frame.slots[slot], diff)) return false;
      diffs.push_back(int16_t(diff));
      slot = slot + 1 == perMcu ? 0 : slot + 1;
    }
    if (!joined) continue;
    if (!straight(p, at, size_t(blocks) - diffs.size(), false)) return false;
    take(p, at);
    bit = p.endBit;
    slot = size_t(p.endSlot);
  }
  while (int64_t(diffs.size()) < blocks) {
    int diff = 0;
    if (bit > totalBits || !DecodeBlock(d, bit, frame.slots[slot], diff)) return false;
    diffs.push_back(int16_t(diff));
    slot = slot + 1 == perMcu ? 0 : slot + 1;
  }
  return true;
}

// The same with restart markers: each interval starts afresh, so intervals share out among
// the threads exactly.
bool DecodeWithRestarts(const Frame& frame, const uint8_t* d, size_t dataBytes, const std::vector<size_t>& restarts,
                        int threads, std::vector<int16_t>& diffs) {
  int64_t intervals = (frame.mcus + frame.interval - 1) / frame.interval;
  if (int64_t(restarts.size()) + 1 != intervals || uint64_t(frame.Blocks()) * 2 > uint64_t(dataBytes) * 8) return false;
  const size_t perMcu = frame.slots.size();
  diffs.assign(size_t(frame.Blocks()), 0);
  auto run = [&](int64_t first, int64_t last) {
    for (int64_t n = first; n < last; ++n) {
      uint64_t bit = n == 0 ? 0 : uint64_t(restarts[size_t(n - 1)]) * 8;
      uint64_t limit = (n + 1 < intervals ? uint64_t(restarts[size_t(n)]) : uint64_t(dataBytes)) * 8;
      int64_t mcu0 = n * frame.interval, mcu1 = std::min(frame.mcus, mcu0 + frame.interval);
      size_t block = size_t(mcu0) * perMcu;
      for (int64_t m = mcu0; m < mcu1; ++m) {
        for (size_t s = 0; s < perMcu; ++s) {
          int diff = 0;
          if (bit > limit || !DecodeBlock(d, bit, frame.slots[s], diff)) return false;
          diffs[block++] = int16_t(diff);
        }
      }
    }
    return true;
  };
  std::vector<char> ok(static_cast<size_t>(std::max(1, threads)), 0);
  ParallelFor(threads, threads, [&](int64_t a, int64_t b) {
    for (int64_t t = a; t < b; ++t) ok[size_t(t)] = run(intervals * t / threads, intervals * (t + 1) / threads);
  });
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

struct ColourTables {
  static constexpr int kScale = 16;
  int crR[256], cbB[256];
  int32_t crG[256], cbG[256];
};

const ColourTables& Colours() {
  static const ColourTables tables = [] {
    constexpr int32_t half = 1 << (ColourTables::kScale - 1);
    auto fix = [](double x) { return int32_t(x * (1 << ColourTables::kScale) + 0.5); };
    ColourTables t;
    for (int i = 0; i < 256; ++i) {
      int x = i - 128;
      t.crR[i] = (fix(1.40200) * x + half) >> ColourTables::kScale;
      t.cbB[i] = (fix(1.77200) * x + half) >> ColourTables::kScale;
      t.crG[i] = -fix(0.71414) * x;
      t.cbG[i] = -fix(0.34414) * x + half;
    }
    return t;
  }();
  return tables;
}

// The sample of a block from its DC alone, as libjpeg's 1x1 inverse DCT gives it: the
// dequantised value descaled by 8 and level-shifted through libjpeg's range table, which
// clamps what valid data can give and wraps what only damaged data gives (modulo 1024).
uint8_t DcSample(int16_t coefficient, int16_t quantiser) {
  int value = (int(coefficient) * int(quantiser) + 4) >> 3;
  int m = value & 1023;
  if (m < 128) return uint8_t(m + 128);
  if (m < 512) return 255;
  if (m < 896) return 0;
  return uint8_t(m - 896);
}

// The same for chroma that libjpeg scales up from a 2x2 inverse DCT (4:2:0 at an eighth),
// as its SIMD code computes it: the product kept in 16 bits, twice it with the rounding
// kept in 16 bits too (both wrap), descaled by 16, the sample saturated rather than
// wrapped.
uint8_t DcSampleOf2x2(int16_t coefficient, int16_t quantiser) {
  const int product = int16_t(uint16_t(int(coefficient) * int(quantiser)));
  const int twice = int16_t(uint16_t(2 * product + 8));
  return uint8_t(std::clamp(twice >> 4, -128, 127) + 128);
}

int Decode(std::span<const uint8_t> file, int wantWidth, int wantHeight, int threads, int pieces, Dib& out) {
  Frame frame;
  if (!ParseFrame(file, frame)) return kFallBack;
  if (ScaleNumerator(unsigned(frame.width), unsigned(frame.height), wantWidth, wantHeight) != 1) return kFallBack;
  Unstuffed data;
  if (!Unstuff(file.data(), file.size(), frame.scanAt, threads, data)) return kFallBack;
  std::vector<int16_t> diffs;
  const uint8_t* d = data.data.get();
  bool decoded = frame.interval > 0 ? DecodeWithRestarts(frame, d, data.size, data.restarts, threads, diffs)
                                    : data.restarts.empty() && DecodeWithoutRestarts(frame, d, data.size, pieces, diffs);
  if (!decoded) return kFallBack;

  // Each block's value: the 1x1 inverse DCT of its dequantised DC, level-shifted. The DC
  // predictors run over MCU rows in parallel: first the change over each range of rows,
  // then the rows again from the predictors at their range's start.
  int nc = frame.components;
  std::vector<uint8_t> planes[3];
  int planeWidth[3] = {};
  const size_t perMcu = frame.slots.size();
  int blockW[3] = {1, 1, 1}, blockH[3] = {1, 1, 1};
  for (int c = 0; c < nc; ++c) {
    if (nc == 3) {
      blockW[c] = frame.h[c];
      blockH[c] = frame.v[c];
    }
    planeWidth[c] = frame.mcusPerRow * blockW[c];
    planes[c].resize(size_t(planeWidth[c]) * size_t(frame.mcuRows * blockH[c]));
  }
  // 4:2:0 chroma, which libjpeg decodes through its 2x2 inverse DCT.
  bool scaled2x2[3] = {};
  for (int c = 1; c < nc; ++c)
    scaled2x2[c] = frame.maxH == 2 && frame.maxV == 2 && frame.h[c] == 1 && frame.v[c] == 1;
  int parts = std::max(1, std::min(threads, frame.mcuRows));
  // Predictors wrap at 32 bits and each block keeps its DC in 16, as in libjpeg, so that
  // damaged data gives libjpeg's pixels too.
  struct Change {
    uint32_t sum[3] = {0, 0, 0};
    bool reset = false;
  };
  std::vector<Change> changes(static_cast<size_t>(parts));
  const int64_t interval = frame.interval;
  auto walk = [&](int part, const uint32_t* start) {
    int64_t m0 = frame.mcus * part / parts, m1 = frame.mcus * (part + 1) / parts;
    uint32_t predictor[3] = {start ? start[0] : 0, start ? start[1] : 0, start ? start[2] : 0};
    Change& change = changes[size_t(part)];
    const int16_t* diff = diffs.data() + size_t(m0) * perMcu;
    for (int64_t m = m0; m < m1; ++m) {
      if (interval && m % interval == 0) {
        predictor[0] = predictor[1] = predictor[2] = 0;
        change.reset = true;
      }
      int mx = int(m % frame.mcusPerRow), my = int(m / frame.mcusPerRow);
      for (size_t s = 0; s < perMcu; ++s) {
        const Slot& slot = frame.slots[s];
        int c = slot.component;
        predictor[c] += uint32_t(int32_t(*diff++));
        if (!start) continue;
        int x = mx * blockW[c] + slot.dx, y = my * blockH[c] + slot.dy;
        const int16_t dc = int16_t(predictor[c]), q = int16_t(frame.dcQuant[frame.quant[c]]);
        planes[c][size_t(y) * size_t(planeWidth[c]) + size_t(x)] =
            scaled2x2[c] ? DcSampleOf2x2(dc, q) : DcSample(dc, q);
      }
    }
    if (!start) std::copy(predictor, predictor + 3, change.sum);
  };
  ParallelFor(parts, parts, [&](int64_t a, int64_t b) {
    for (int64_t part = a; part < b; ++part) walk(int(part), nullptr);
  });
  std::vector<std::array<uint32_t, 3>> starts(static_cast<size_t>(parts));
  for (int part = 1; part < parts; ++part) {
    const Change& before = changes[size_t(part) - 1];
    for (int c = 0; c < 3; ++c)
      starts[size_t(part)][size_t(c)] = before.sum[c] + (before.reset ? 0 : starts[size_t(part) - 1][size_t(c)]);
  }
  ParallelFor(parts, parts, [&](int64_t a, int64_t b) {
    for (int64_t part = a; part < b; ++part) walk(int(part), starts[size_t(part)].data());
  });

  int width = (frame.width + 7) / 8, height = (frame.height + 7) / 8;
  Dib dib;
  int r = dib.Make(width, height, nc == 1 ? 8 : 24);
  if (r != 0) return r;
  if (nc == 1) {
    dib.SetGreyRamp();
    for (int y = 0; y < height; ++y) std::memcpy(dib.Row(y), planes[0].data() + size_t(y) * size_t(planeWidth[0]), size_t(width));
    out = std::move(dib);
    return 0;
  }
  // YCbCr to blue, green, red in the decoder's fixed point, chroma repeated over the
  // luma blocks it covers.
  const ColourTables& t = Colours();
  std::vector<int> columns[3];
  for (int c = 0; c < 3; ++c) {
    columns[c].resize(size_t(width));
    for (int x = 0; x < width; ++x) columns[c][size_t(x)] = x * frame.h[c] / frame.maxH;
  }
  ParallelFor(threads, height, [&](int64_t y0, int64_t y1) {
    for (int y = int(y0); y < int(y1); ++y) {
      const uint8_t* rows[3];
      for (int c = 0; c < 3; ++c)
        rows[c] = planes[c].data() + size_t(y * frame.v[c] / frame.maxV) * size_t(planeWidth[c]);
      uint8_t* o = dib.Row(y);
      for (int x = 0; x < width; ++x) {
        int luma = rows[0][columns[0][size_t(x)]];
        int cb = rows[1][columns[1][size_t(x)]], cr = rows[2][columns[2][size_t(x)]];
        o[3 * x] = uint8_t(std::clamp(luma + t.cbB[cb], 0, 255));
        o[3 * x + 1] = uint8_t(std::clamp(luma + int((t.cbG[cb] + t.crG[cr]) >> ColourTables::kScale), 0, 255));
        o[3 * x + 2] = uint8_t(std::clamp(luma + t.crR[cr], 0, 255));
      }
    }
  });
  out = std::move(dib);
  return 0;
}

}  // namespace

int DecodeThreads() { return WorkerPool::Get().Size(); }

int DecodeJpegDc(std::span<const uint8_t> file, int wantWidth, int wantHeight, int threads, int pieces, Dib& out) {
  try {
    return Decode(file, wantWidth, wantHeight, std::max(1, threads), std::max(1, pieces), out);
  } catch (const std::bad_alloc&) {
    return kErrorMemory;
  }
}

}  // namespace imagelib::detail
