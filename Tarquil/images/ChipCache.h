#pragma once

// Reduced copies ("chips") of a photograph, by level (level 1 is the thumbnail), kept in
// a cache file beside the photograph: its path with the extension "cch". The cache file
// holds one page per reduced copy; each page records the photograph it was made from
// (file name, size and modification time), so a photograph never gets another's or a
// stale copy: such pages are ignored and rewritten.
//
//   ChipCache cache;
//   cache.setFileName(photo.GetFileName());
//   std::unique_ptr<Image> thumbnail(cache.getThumbnail());
//
// Levels and sizes come from the settings of section "Image": ImageResolutions (number
// of levels, 0: any level), ImageWRes<n> and ImageHRes<n>; built in: level 2 320x240,
// level 3 640x480, others 80x60. Each size is fitted to the photograph's aspect and is
// at most the photograph's own size.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/classlib/VObject.h"
#include "platform/classlib/VPathString.h"

class Image;

class ChipCache : public VObject {
  VCLASS_DECLARE(ChipCache);

 public:
  ChipCache();
  ~ChipCache() override;
  static ChipCache* Create() { return new ChipCache; }

  void setFileName(const VPathString& path);
  // The configured number of levels.
  int levelCount();
  // The configured size of a level (before fitting to the photograph).
  void chipSize(int level, int& width, int& height);
  // A new image holding the reduced copy of the level (the caller owns it), or null for a
  // level beyond the configured count. The copy has its pixels (a Photo CD image excepted,
  // which is read at a resolution of its own when asked), at most the photograph's size.
  // Throws FileException (invalid file) when the photograph's size cannot be read or it
  // cannot be reduced, UserTerminatedException when the user cancels.
  Image* getChip(int level);
  Image* getThumbnail() { return getChip(1); }
  VPathString cachePath() const;
  int isPhotoCD();
  // Photo CD resolution index for a width: up to 192: 2, 384: 1, 768: 0, 1536: 3, else 4.
  static int photoCDIndex(int width);

  // Set while a chip is being written.
  static bool IsBusy() { return busy; }

 private:
  // Most pages a cache file may hold; a file with more is refused and rewritten.
  size_t maxPages();
  void fitAspect(int& width, int& height);
  Image* findChip(int width, int height);
  void saveChip(Image& chip);
  bool canWrite() const;
  bool enoughSpace(Image& chip) const;
  // What a page records of the photograph: file name, size and modification time.
  std::string sourceRecord() const;

  std::unique_ptr<VPathString> fileName;
  static bool busy;
};

VCLASS_EXTERN(ChipCache);
