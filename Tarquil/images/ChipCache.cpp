#include "Tarquil/images/ChipCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/images/ImageSettings.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/imagelib/ImageLib.h"

VCLASS_DEFINE(ChipCache, VObject)

bool ChipCache::busy = false;

namespace {

constexpr int kStringCannotWriteChip = 534;
// Pages a cache file may hold: one per level for each photograph of one stem (one per
// kind of file the photograph choosers offer), with the built-in levels at least and a
// bound on configured ones.
constexpr int kBuiltInLevels = 3;
constexpr int kMostLevels = 64;

size_t PhotographsPerStem() {
  static const size_t kinds = [] {
    VOrdCollect patterns;
    Image().SupportedImagePatterns(patterns);
    size_t n = size_t(patterns.count());
    patterns.deleteAll();
    return n;
  }();
  return kinds;
}

struct BusyScope {
  explicit BusyScope(bool& flag) : flag(flag) { flag = true; }
  ~BusyScope() { flag = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  bool& flag;
};

}  // namespace

ChipCache::ChipCache() = default;
ChipCache::~ChipCache() = default;

void ChipCache::setFileName(const VPathString& path) {
  if (!fileName) fileName = std::make_unique<VPathString>();
  *fileName = path;
}

int ChipCache::levelCount() { return ImageSettingInt("ImageResolutions", 0); }

void ChipCache::chipSize(int level, int& width, int& height) {
  char key[32];
  std::snprintf(key, sizeof key, "ImageWRes%d", level);
  width = ImageSettingInt(key, -1);
  std::snprintf(key, sizeof key, "ImageHRes%d", level);
  height = ImageSettingInt(key, -1);
  if (width < 0 || height < 0) {
    width = level == 2 ? 320 : level == 3 ? 640 : 80;
    height = level == 2 ? 240 : level == 3 ? 480 : 60;
  }
}

Image* ChipCache::getChip(int level) {
  int levels = levelCount();
  if (levels != 0 && levels < level) return nullptr;
  int w, h;
  chipSize(level, w, h);
  fitAspect(w, h);
  if (isPhotoCD()) return new Image(*fileName, photoCDIndex(w), w, h);
  if (Image* found = findChip(w, h)) return found;
  auto chip = std::make_unique<Image>(*fileName, 0, w, h);
  saveChip(*chip);
  return chip.release();
}

VPathString ChipCache::cachePath() const {
  VPathString path = fileName ? *fileName : VPathString();
  path.setExtension("cch");
  return path;
}

int ChipCache::isPhotoCD() {
  if (!fileName) return 0;
  Image photo(*fileName, 0);
  return photo.IsPhotoCD();
}

int ChipCache::photoCDIndex(int width) {
  if (width <= 192) return 2;
  if (width <= 384) return 1;
  if (width <= 768) return 0;
  if (width <= 1536) return 3;
  return 4;
}

void ChipCache::fitAspect(int& width, int& height) {
  int pw = 0, ph = 0;
  if (fileName) {
    Image photo(*fileName, 0);
    photo.GetSize(pw, ph);
  }
  if (pw <= 0 || ph <= 0 || width <= 0 || height <= 0)
    throw FileException(FileException::invalidFile, fileName ? fileName->gets() : "");
  if (double(pw) / ph >= double(width) / height)
    height = int(double(ph) * width / pw);
  else
    width = int(double(pw) * height / ph);
  // A photograph far wider or taller than the level still gets a row or column.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // A level is never larger than the photograph itself.
  if (width > pw || height > ph) {
    width = pw;
    height = ph;
  }
}

std::string ChipCache::sourceRecord() const {
  std::string record = fileName ? fileName->fileName().gets() : "";
  struct stat info {};
  if (fileName && stat(fileName->gets(), &info) == 0) {
    record += "\nsize " + std::to_string(info.st_size);
    record += "\nmodified " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return record;
}

size_t ChipCache::maxPages() {
  return size_t(std::clamp(levelCount(), kBuiltInLevels, kMostLevels)) * PhotographsPerStem();
}

Image* ChipCache::findChip(int width, int height) {
  VPathString cache = cachePath();
  if (!fileName || cache == fileName->gets() || !classlib::FileExists(cache.gets())) return nullptr;
  // The page directory is read once, and only as far as a cache file can reach: a longer
  // one is refused and written again from nothing.
  size_t most = maxPages();
  std::vector<imagelib::PageInfo> pages = imagelib::ReadPages(cache.gets(), most);
  if (pages.size() > most) {
    classlib::RemoveFile(cache.gets());
    return nullptr;
  }
  std::string record = sourceRecord();
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].width != width || pages[i].height != height || pages[i].note != record) continue;
    auto chip = std::make_unique<Image>(cache, int(i));
    try {
      if (chip->GetImageHandle() < 0) return nullptr;
    } catch (const Exception&) {
      return nullptr;  // a damaged cache file: the chip is made again
    }
    int w, h;
    chip->GetSize(w, h);
    if (w != width || h != height) return nullptr;  // the page is not what its directory says
    chip->SetFileName(*fileName);
    chip->SetRequestedSize(width, height);
    // The page number belongs to the cache file, not to the photograph.
    chip->imageIndex = 0;
    return chip.release();
  }
  return nullptr;
}

bool ChipCache::canWrite() const {
  VPathString cache = cachePath();
  std::string dir = cache.directory().gets();
  std::string probe = classlib::MakeTempFile(dir.empty() ? "." : dir, ".chipprobe");
  if (probe.empty()) return false;
  classlib::RemoveFile(probe);
  return true;
}

bool ChipCache::enoughSpace(Image& chip) const {
  int w, h;
  chip.GetSize(w, h);
  double needed = double(w) * h * (chip.GetBitsPerPixel() > 8 ? 3 : 1) + 4096;
  VPathString cache = cachePath();
  std::string dir = cache.directory().gets();
  return needed < classlib::FreeDiskSpace(dir.empty() ? "." : dir);
}

void ChipCache::saveChip(Image& chip) {
  BusyScope scope(busy);
  VPathString photo = *fileName;
  VPathString cache = cachePath();
  // A photograph that cannot be reduced has no chip: one without pixels would report the
  // photograph's own size. The load's exceptions pass on.
  if (chip.GetImageHandle() < 0)
    throw FileException(classlib::FileExists(photo.gets()) ? FileException::invalidFile : FileException::fileNotFound,
                        photo.gets());
  try {
    if (cache == photo.gets()) return;  // a photograph named like its cache file is not cached
    chip.SetFileName(cache);
    if (!canWrite()) {
      WarnUser(kStringCannotWriteChip);
    } else if (enoughSpace(chip)) {
      imagelib::SetNote(chip.GetImageHandle(), sourceRecord());
      // A failed save leaves the old cache file as it was (it is replaced only whole).
      chip.Save(imagelib::kFormatCache, 95);
    }
    chip.SetFileName(photo);
  } catch (const UserTerminatedException&) {
    chip.SetFileName(photo);
    throw;
  } catch (const Exception&) {
    chip.SetFileName(photo);
  } catch (const std::bad_alloc&) {
    chip.SetFileName(photo);
  }
}
