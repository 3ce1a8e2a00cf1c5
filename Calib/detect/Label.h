#pragma once

#include <memory>
#include <vector>

#include "Calib/detect/ChainResult.h"
#include "Calib/detect/LabelRegion.h"
#include "Tarquil/numerics/Transform.h"

class GreyImage;

// Groups the pixels of an 8-bit label image into 4-connected regions of equal non-zero
// value, keeping only two rows of labels. A region that ends with at most `minPixels`
// pixels is dropped as soon as it ends; regions still open in the last row are kept.
// Label numbers start at 1 and are never reused; at most 65000 are given. The result is
// the region list, which TakeRegions hands to the caller.
class Label : public Transform {
  VCLASS_DECLARE(Label);

 public:
  static constexpr int kMaxLabels = 65000;
  static constexpr int kTooNoisyMessage = 547;

  Label();
  Label(GreyImage* input, int channel, int minPixels);
  ~Label() override;
  Label(const Label&) = delete;
  Label& operator=(const Label&) = delete;

  // Makes the region list and labels the image; 0 when it gave up (too many labels:
  // MessageId() is then 547 for the caller to show) or has no input.
  int Run();
  int LabelImage();
  // The regions, handed to the caller (empty before Run).
  LabelRegionList TakeRegions();
  int MessageId() const { return messageId; }

 private:
  LabelRun* NewRun(int& nextLabel, int rowSel, int x, int y);
  void MergeRegions(int keep, int gone);
  void Relabel(int keep, int gone, int x, int row);
  void InsertRegion(std::unique_ptr<LabelRegion> region);
  LabelRegion* FindRegion(int label) const;
  void RemoveRegion(LabelRegion* region);
  void CloseRegions(int row);

  int minPixels = 0;
  std::vector<int> labelRows[2];
  int width = 0;
  int height = 0;
  int channel = 0;
  ChainResult<LabelRegionList> regionList;
  LabelRegionList& regions = regionList.value;  // by label; removed regions leave a null until the end
  GreyImage* inputImage = nullptr;

  const unsigned char* rowA = nullptr;
  const unsigned char* rowB = nullptr;
  // Per label number (index 0 unused): its region (null once removed), its place in
  // `regions`, its last column in labelRows[1] and the row that column is for, and the
  // row in which it was last judged by CloseRegions.
  struct LabelInfo {
    LabelRegion* region = nullptr;
    size_t slot = 0;
    int lastColumn = -1;
    int lastColumnRow = -1;
    int seenRow = -1;
  };
  std::vector<LabelInfo> info;
  int messageId = 0;
};

VCLASS_EXTERN(Label);
