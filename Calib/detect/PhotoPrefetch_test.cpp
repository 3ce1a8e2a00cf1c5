#include "Calib/detect/PhotoPrefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Calib/detect/SubPixelTarget.h"
#include "Tarquil/framework/Exceptions.h"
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
  for (int y = 0; y < h; ++y) EXPECT_EQ(image.GetGreyRow(y, rows.data() + static_cast<size_t>(y) * w), 1);
  return rows;
}

std::vector<unsigned char> RowsOf(const GreyImage& image) {
  std::vector<unsigned char> rows(static_cast<size_t>(image.Width()) * image.Height());
  for (int y = 0; y < image.Height(); ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * image.Width(), image.RowPointer(y), image.Width());
  return rows;
}

// A grey 240 x 160 photograph of the grid, as JPEG.
bool WriteSmallGridJpeg(const std::string& file) {
  RenderCamera camera;
  camera.widthPx = 240;
  camera.heightPx = 160;
  return WriteJpeg(RenderGridPhoto(camera, RenderStation(), RenderGrid(), RenderOptions()), file);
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

// A colour photograph whose blue is far noisier than its green and red: the grey that the
// load and the decode ahead give is its luma, on which the targets measure as on grey.
TEST(PhotoPrefetch, ColourPhotographsAreReadAsLumaNotTheirNoisyBlue) {
  TempDir dir;
  RenderCamera camera;
  camera.widthPx = 480;
  camera.heightPx = 320;
  RenderOptions o;
  o.colour = true;
  o.supersample = 3;
  o.blurSigma = 0.7;
  RenderedPhoto photo = RenderGridPhoto(camera, RenderStation::LookAt({0.1, -1.2, 0.05}, {0, 0, 0}, 0), RenderGrid(), o);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 60);
  for (size_t i = 2; i < photo.pixels.size(); i += 3)
    photo.pixels[i] = static_cast<unsigned char>(std::clamp(photo.pixels[i] + noise(random), 0.0, 255.0));
  const std::string jpeg = dir.file("blue.jpg");
  ASSERT_TRUE(WriteJpeg(photo, jpeg, 95));
  PhotoPrefetch ahead({{jpeg, camera.widthPx, camera.heightPx}}, 2, std::size_t(64) << 20);
  const GreyImage decoded = ahead.Take(0);
  ASSERT_EQ(RowsOf(decoded), RowsThroughImage(jpeg));
  double sum = 0;
  int measured = 0;
  for (const TargetTruth& t : photo.targets) {
    const int side = 60;
    const PixelBox box = PixelBox::Centred(static_cast<int>(t.x), static_cast<int>(t.y), side, side);
    if (!t.inFrame || box.left < 0 || box.top < 0 || box.right > decoded.Width() || box.bottom > decoded.Height())
      continue;
    SubPixelTarget target(&decoded, box, ScoredPoint{t.x + 0.8, t.y - 0.6, 0, 0}, 0.75, 20);
    ASSERT_TRUE(target.FindTargetCenter()) << "row " << t.row << " col " << t.col;
    sum += std::pow(target.Result().x - t.x, 2) + std::pow(target.Result().y - t.y, 2);
    ++measured;
  }
  ASSERT_GT(measured, 8);
  EXPECT_LT(std::sqrt(sum / measured), 0.05) << measured << " targets";
}

// A caller that passes photographs by, or stops early, leaves no decode running.
TEST(PhotoPrefetch, PhotographsPassedByOrNotTakenAreDropped) {
  TempDir dir;
  const std::string jpeg = dir.file("grid.jpg");
  ASSERT_TRUE(WriteSmallGridJpeg(jpeg));
  std::vector<PhotoPrefetch::Photo> list(8, {jpeg, 240, 160});
  {
    PhotoPrefetch ahead(list, 4);
    EXPECT_EQ(ahead.Take(5).Width(), 240);
    EXPECT_EQ(ahead.Take(2).Width(), 0);  // passed by
    EXPECT_EQ(ahead.Take(7).Width(), 240);
  }
  PhotoPrefetch unused(list, 4);
}

// The work on each photograph runs where it was decoded and is the caller's at its turn:
// what it left, whether it ran, and what it threw, at the photograph it threw for; a
// photograph that could not be decoded gets no work, for the caller to read it.
TEST(PhotoPrefetch, WorkOnEachPhotographReachesTheCallerAtItsTurn) {
  TempDir dir;
  const std::string jpeg = dir.file("grid.jpg");
  ASSERT_TRUE(WriteSmallGridJpeg(jpeg));
  const std::vector<unsigned char> rows = RowsThroughImage(jpeg);
  const struct {
    PhotoPrefetch::Photo photo;
    bool worked;
    bool fails;
  } cases[] = {
      {{jpeg, 240, 160}, true, false},
      {{dir.file("gone.jpg"), 240, 160}, false, false},
      {{jpeg, 240, 160}, true, true},
      {{jpeg, 240, 160}, true, false},
      {{jpeg, 240, 160}, true, false},
  };
  std::vector<PhotoPrefetch::Photo> list;
  for (const auto& c : cases) list.push_back(c.photo);
  for (int threads : {1, 3}) {
    std::vector<long> sums(list.size(), -1);
    PhotoPrefetch ahead(list, threads, 240 * 160 * 2, [&](std::size_t i, GreyImage& pixels, bool) {
      long sum = 0;
      for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x) sum += pixels.At(x, y);
      sums[i] = sum;
      if (cases[i].fails) throw std::runtime_error("photograph " + std::to_string(i));
      if (i % 2) pixels = GreyImage(0, 0);  // the work may take the pixels
    });
    long expected = 0;
    for (unsigned char v : rows) expected += v;
    for (size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(testing::Message() << threads << " threads, photograph " << i);
      bool worked = true;
      if (cases[i].fails) {
        EXPECT_THROW(ahead.Take(i, nullptr, &worked), std::runtime_error);
        continue;
      }
      const GreyImage pixels = ahead.Take(i, nullptr, &worked);
      EXPECT_EQ(worked, cases[i].worked);
      EXPECT_EQ(sums[i], cases[i].worked ? expected : -1);
      if (cases[i].worked && i % 2 == 0) {
        EXPECT_EQ(RowsOf(pixels), rows);
      } else {
        EXPECT_EQ(pixels.Width(), 0);
      }
    }
  }
}

// A caller waiting for a photograph still being worked on keeps its progress pumped, and
// what the pump throws (a confirmed Quit) ends the wait at once.
TEST(PhotoPrefetch, ACallerWaitingForAWorkerKeepsPumping) {
  TempDir dir;
  const std::string jpeg = dir.file("grid.jpg");
  ASSERT_TRUE(WriteSmallGridJpeg(jpeg));
  const std::vector<PhotoPrefetch::Photo> list(2, {jpeg, 240, 160});
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "wait");
    std::mutex m;
    std::condition_variable cv;
    int pumps = 0;
    bool pumpedWhileWorking = false;
    {
      // The work ends once the caller has pumped, or after a long while without.
      PhotoPrefetch ahead(list, 2, PhotoPrefetch::kDefaultMemory, [&](std::size_t, GreyImage&, bool) {
        std::unique_lock<std::mutex> lock(m);
        pumpedWhileWorking = cv.wait_for(lock, std::chrono::seconds(20), [&] { return pumps > 0; });
      });
      auto pump = [&] {
        {
          std::lock_guard<std::mutex> lock(m);
          ++pumps;
        }
        cv.notify_all();
        if (quit) throw UserTerminatedException();
      };
      if (quit) {
        EXPECT_THROW(ahead.Take(0, nullptr, nullptr, pump), UserTerminatedException);
      } else {
        bool worked = false;
        EXPECT_EQ(ahead.Take(0, nullptr, &worked, pump).Width(), 240);
        EXPECT_TRUE(worked);
      }
    }
    EXPECT_TRUE(pumpedWhileWorking);
    EXPECT_GE(pumps, 1);
  }
}

}  // namespace
