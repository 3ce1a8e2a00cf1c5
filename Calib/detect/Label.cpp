#include "Calib/detect/Label.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Tarquil/framework/Assertions.h"
#include "Calib/detect/GreyImage.h"

namespace {

// The first column from `x` on whose pixel is not 0, or `width`; eight pixels at a time
// over the zeros between edges.
int NextNonZero(const unsigned char* row, int x, int width) {
  while (x + 8 <= width) {
    std::uint64_t word;
    std::memcpy(&word, row + x, 8);
    if (word) break;
    x += 8;
  }
  while (x < width && !row[x]) ++x;
  return x;
}

}  // namespace

VCLASS_DEFINE(Label, Transform)

Label::Label() = default;

Label::Label(GreyImage* input, int channel, int minPixels)
    : minPixels(minPixels), channel(channel), inputImage(input) {}

Label::~Label() = default;

int Label::Run() {
  if (!inputImage) return 0;
  regions.clear();
  regions.reserve(10);
  result = &regionList;
  return LabelImage();
}

LabelRegionList Label::TakeRegions() { return std::move(regions); }

int Label::LabelImage() {
  CALIB3_ASSERT(inputImage);
  inputImage->GetSize(width, height);
  labelRows[0].assign(std::max(width, 1), 0);
  labelRows[1].assign(std::max(width, 1), 0);
  CALIB3_ASSERT(!labelRows[0].empty() && !labelRows[1].empty());
  info.assign(1, LabelInfo());
  info.reserve(256);
  if (width < 1 || height < 1) return 1;

  int next = 1;
  LabelRun* run = nullptr;
  auto tooMany = [&] {
    if (next <= kMaxLabels) return false;
    messageId = kTooNoisyMessage;
    return true;
  };

  // Only the one channel: rows are read in place.
  CALIB3_ASSERT(channel == 0 || channel == -1);
  rowA = inputImage->RowPointer(0);
  rowB = nullptr;
  std::vector<int>& first = labelRows[0];
  if (rowA[0]) {
    run = NewRun(next, 0, 0, 0);
    if (tooMany()) return 0;
  }
  for (int x = 1; x < width; ++x) {
    if (!rowA[x]) continue;
    if (rowA[x] == rowA[x - 1]) {
      run->Extend(1);
      first[x] = first[x - 1];
    } else {
      run = NewRun(next, 0, x, 0);
      if (tooMany()) return 0;
    }
  }

  for (int y = 1; y < height; ++y) {
    rowA = inputImage->RowPointer(y - 1);
    rowB = inputImage->RowPointer(y);
    std::vector<int>& above = labelRows[0];
    std::vector<int>& here = labelRows[1];
    // Each label's last column in this row, for CloseRegions: the columns are visited in
    // order and a merge relabels only columns up to the current one.
    auto seen = [&](int x) {
      LabelInfo& li = info[here[x]];
      li.lastColumn = x;
      li.lastColumnRow = y;
    };
    if (rowB[0]) {
      run = NewRun(next, 1, 0, y);
      if (tooMany()) return 0;
      seen(0);
    }
    for (int x = NextNonZero(rowB, 1, width); x < width; x = NextNonZero(rowB, x + 1, width)) {
      if (rowB[x] == rowB[x - 1]) {
        run->Extend(1);
        here[x] = here[x - 1];
        if (rowB[x] == rowA[x] && here[x] != above[x]) {
          const int keep = here[x];
          const int gone = above[x];
          MergeRegions(keep, gone);
          Relabel(keep, gone, x, y);
        }
      } else {
        run = NewRun(next, 1, x, y);
        if (tooMany()) return 0;
      }
      seen(x);
    }
    CloseRegions(y);
    std::swap(labelRows[0], labelRows[1]);
  }

  // Close up the places of removed regions, keeping the order.
  regions.erase(std::remove(regions.begin(), regions.end(), nullptr), regions.end());
  return 1;
}

LabelRun* Label::NewRun(int& nextLabel, int rowSel, int x, int y) {
  auto* run = new LabelRun(x, y, 1);
  if (rowSel == 1 && rowB[x] == rowA[x]) {
    const int a = labelRows[0][x];
    LabelRegion* lrp = FindRegion(a);
    CALIB3_ASSERT(lrp);
    lrp->AddRun(run);
    labelRows[1][x] = a;
  } else {
    const unsigned char value = rowSel == 1 ? rowB[x] : rowA[x];
    InsertRegion(std::make_unique<LabelRegion>(value, nextLabel, run));
    labelRows[rowSel][x] = nextLabel;
    nextLabel += 1;
  }
  return run;
}

void Label::MergeRegions(int keep, int gone) {
  LabelRegion* lrpNew = FindRegion(keep);
  LabelRegion* lrpOld = FindRegion(gone);
  CALIB3_ASSERT(lrpNew);
  CALIB3_ASSERT(lrpOld);
  CALIB3_ASSERT(lrpNew->PixelValue() == lrpOld->PixelValue());
  lrpNew->AddRuns(*lrpOld->RunsList());
  lrpOld->ClearRuns();
  RemoveRegion(lrpOld);
}

void Label::Relabel(int keep, int gone, int x, int row) {
  std::vector<int>& here = labelRows[1];
  std::vector<int>& above = labelRows[0];
  int* h = here.data();
  int* a = above.data();
  // In this row the label that goes lies at or left of the last column noted for it, if
  // it occurs at all.
  const LabelInfo& li = info[gone];
  const int last = li.lastColumnRow == row ? std::min(x, li.lastColumn) : -1;
  for (int i = 0; i <= last; ++i) h[i] = h[i] == gone ? keep : h[i];
  for (int i = x; i < width; ++i) a[i] = a[i] == gone ? keep : a[i];
}

void Label::InsertRegion(std::unique_ptr<LabelRegion> region) {
  CALIB3_ASSERT(region);
  const int label = region->GetLabel();
  // Labels are handed out in increasing order, so the region goes at the end.
  CALIB3_ASSERT(label == static_cast<int>(info.size()));
  info.push_back(LabelInfo());
  info[label].region = region.get();
  info[label].slot = regions.size();
  regions.push_back(std::move(region));
}

LabelRegion* Label::FindRegion(int label) const {
  if (label <= 0 || label >= static_cast<int>(info.size())) return nullptr;
  return info[label].region;
}

void Label::RemoveRegion(LabelRegion* region) {
  const int label = region->GetLabel();
  CALIB3_ASSERT(info[label].region == region);
  info[label].region = nullptr;
  regions[info[label].slot].reset();
}

void Label::CloseRegions(int row) {
  std::vector<int>& above = labelRows[0];
  // Each label of the row above is judged once, at its leftmost column i: it has ended
  // when it does not occur in the current row (whose last columns the labelling noted)
  // from column max(i - 1, 0) on. Only the columns where the label changes are visited
  // (a merge may have relabelled part of a run), and the row above is left all zero.
  for (int i = NextNonZero(rowA, 0, width); i < width; i = NextNonZero(rowA, i + 1, width)) {
    const int a = above[i];
    if (i > 0 && a == above[i - 1]) continue;
    LabelInfo& li = info[a];
    if (li.seenRow == row) continue;
    li.seenRow = row;
    const int from = i > 0 ? i - 1 : 0;
    if (li.lastColumnRow != row || li.lastColumn < from) {
      LabelRegion* lr = li.region;
      if (lr && !lr->IsLargerThan(minPixels)) RemoveRegion(lr);
    }
  }
  std::fill(above.begin(), above.end(), 0);
}
