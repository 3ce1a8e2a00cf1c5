#include "Calib/detect/PhotoPrefetch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Tarquil/images/Image.h"
#include "platform/classlib/VPathString.h"
#include "tests/support/GridPhotoRenderer.h"
#include "tests/support/RenderedScenes.h"
#include "tests/support/TempDir.h"

namespace {

using namespace calib3::test;

// The rows the chain reads from a photograph through its image, as stage 1 reads them.
std::vector<unsigned char> RowsThroughImage(const std::string& file) {
  Image image(VPathString(file.c_str()), 0);
  int w = 0, h = 0;
  image.GetSize(w, h);
  std::vector<unsigned char> rows(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) EXPECT_EQ(image.GetRow(y, 0, rows.data() + static_cast<size_t>(y) * w), 1);
  return rows;
}

std::vector<unsigned char> RowsOf(const GreyImage& image) {
  std::vector<unsigned char> rows(static_cast<size_t>(image.Width()) * image.Height());
  for (int y = 0; y < image.Height(); ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * image.Width(), image.RowPointer(y), image.Width());
  return rows;
}

// Photographs decoded ahead are the pixels the photograph's image gives; what a worker
// cannot decode at the stored size comes back empty, for the caller to read as before.
TEST(PhotoPrefetch, AnswersThePixelsOfTheImageOrNothingToReadAsBefore) {
  TempDir dir;
  RenderCamera camera;
  camera.widthPx = 240;
  camera.heightPx = 160;
  RenderOptions colour;
  colour.colour = true;
  const RenderedPhoto photo = RenderGridPhoto(camera, RenderStation(), RenderGrid(), colour);
  RenderOptions grey;
  const RenderedPhoto greyPhoto = RenderGridPhoto(camera, RenderStation(), RenderGrid(), grey);
  const std::string jpeg = dir.file("colour.jpg"), greyJpeg = dir.file("grey.jpg"), pgm = dir.file("grey.pgm");
  ASSERT_TRUE(WriteJpeg(photo, jpeg));
  ASSERT_TRUE(WriteJpeg(greyPhoto, greyJpeg));
  ASSERT_TRUE(greyPhoto.SavePnm(pgm));
  const struct {
    PhotoPrefetch::Photo photo;
    bool decoded;
  } cases[] = {
      {{jpeg, 240, 160}, true},
      {{greyJpeg, 240, 160}, true},
      {{pgm, 240, 160}, false},               // not JPEG: read as before
      {{jpeg, 120, 80}, false},               // not of the stored size
      {{dir.file("gone.jpg"), 240, 160}, false},
      {{jpeg, 240, 160}, true},
  };
  for (int threads : {1, 3}) {
    std::vector<PhotoPrefetch::Photo> list;
    for (const auto& c : cases) list.push_back(c.photo);
    PhotoPrefetch ahead(list, threads, 240 * 160 * 4 * 2);
    for (size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(testing::Message() << threads << " threads, photograph " << i);
      const GreyImage pixels = ahead.Take(i);
      if (!cases[i].decoded) {
        EXPECT_EQ(pixels.Width(), 0);
        continue;
      }
      ASSERT_EQ(pixels.Width(), 240);
      ASSERT_EQ(pixels.Height(), 160);
      EXPECT_EQ(RowsOf(pixels), RowsThroughImage(cases[i].photo.file));
    }
  }
}

// A caller that passes photographs by, or stops early, leaves no decode running.
TEST(PhotoPrefetch, PhotographsPassedByOrNotTakenAreDropped) {
  TempDir dir;
  RenderCamera camera;
  camera.widthPx = 240;
  camera.heightPx = 160;
  const std::string jpeg = dir.file("grid.jpg");
  ASSERT_TRUE(WriteJpeg(RenderGridPhoto(camera, RenderStation(), RenderGrid(), RenderOptions()), jpeg));
  std::vector<PhotoPrefetch::Photo> list(8, {jpeg, 240, 160});
  {
    PhotoPrefetch ahead(list, 4);
    EXPECT_EQ(ahead.Take(5).Width(), 240);
    EXPECT_EQ(ahead.Take(2).Width(), 0);  // passed by
    EXPECT_EQ(ahead.Take(7).Width(), 240);
  }
  PhotoPrefetch unused(list, 4);
}

}  // namespace
