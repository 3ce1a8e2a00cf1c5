#pragma once

// The pixels of a calibration's photographs that later measurements of their targets
// read: per photograph (by file name and size) the tiles that its targets' boxes touch,
// within a bound in bytes, so that a photograph is decoded once per calibration. A tile is
// held losslessly in blocks of 8 x 8 pixels, each as its least value and the bits its
// range needs, or as it stands where that is no smaller.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Calib/detect/GreyImage.h"
#include "Calib/detect/PixelBox.h"

class KeptPixels {
 public:
  static constexpr int kTile = 32;
  static constexpr std::size_t kDefaultBound = std::size_t(512) << 20;

  explicit KeptPixels(std::size_t bound = kDefaultBound) : bound(bound) {}
  KeptPixels(const KeptPixels&) = delete;
  KeptPixels& operator=(const KeptPixels&) = delete;

  // Keeps the tiles of `image` that the boxes touch, each box grown by `margin` pixels,
  // in place of what was kept of the file; false (and nothing kept of it) where that
  // would pass the bound.
  bool Keep(const std::string& file, const GreyImage& image, const std::vector<PixelBox>& boxes, int margin = 0);
  // A width x height image holding the file's kept tiles, 0 elsewhere; empty when nothing
  // of a photograph of that size is kept. Safe beside Keep on other threads.
  GreyImage Restore(const std::string& file, int width, int height) const;
  // Whether every pixel of the box (cut to the image) is kept.
  bool Covers(const std::string& file, int width, int height, const PixelBox& box) const;
  std::size_t Bytes() const;

 private:
  static constexpr std::size_t kNone = ~std::size_t(0);
  struct Entry {
    int width = 0, height = 0, tilesX = 0, tilesY = 0;
    std::vector<std::size_t> place;  // per tile: where it starts in bytes, or kNone
    std::vector<char> packed;        // per tile: in blocks, else as it stands
    std::vector<unsigned char> bytes;
  };
  std::shared_ptr<const Entry> Find(const std::string& file, int width, int height) const;

  std::size_t bound;
  std::size_t bytes = 0;
  mutable std::mutex lock;
  std::map<std::string, std::shared_ptr<const Entry>> entries;
};
