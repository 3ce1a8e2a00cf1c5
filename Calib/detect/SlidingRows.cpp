/*
 * Serves image rows through a window that moves down one row at a time. Buffers are keyed by image
 * row, not by window position, so a row keeps the same buffer while the window passes over it.
 */
#include "Calib/detect/SlidingRows.h"

#include "Calib/detect/GreyImage.h"

SlidingRows::SlidingRows(GreyImage* image, int channel, int windowRows, int firstRow, int lastRow)
    : rowBytes(image ? image->Width() : 0),
      current(firstRow),
      lastRow(lastRow),
      firstRow(firstRow),
      windowRows(windowRows),
      channel(channel),
      image(image) {}

SlidingRows::~SlidingRows() = default;

unsigned char* SlidingRows::Row(int k) {
  if (k < 0 || k >= windowRows) return nullptr;
  if (!rows) rows = std::make_unique<std::map<int, std::unique_ptr<unsigned char[]>>>();
  const int r = current + k;
  auto found = rows->find(r);
  if (found != rows->end()) return found->second.get();
  auto& slot = (*rows)[r];
  slot = std::make_unique<unsigned char[]>(rowBytes > 0 ? rowBytes : 1);
  if (image && image->GetRow(r, channel, slot.get())) return slot.get();
  return nullptr;
}

void SlidingRows::Write(unsigned char* data, int k) {
  if (image) image->PutRow(current + k, channel, data);
}

int SlidingRows::Advance() {
  // The window never reaches past lastRow.
  if (lastRow < current + windowRows) return 0;
  current += 1;
  // With windowRows 3, a move from row 10 to row 11 frees row 8, while rows 9 and 10 stay cached.
  if (rows) rows->erase(current - windowRows);
  return 1;
}
