/*
 * Exercises Camera from four sides: unit conversion in its getters and setters, the bytes it
 * writes and reads, undo and copying, and the links between fiducials, marks and photographs. The
 * archive tests assemble a record field by field with ArchiveBytes, then either compare it with
 * what Write() gives for a camera set up through setters, or feed it to a VArchiver and inspect
 * the object that comes out. Refused records show up in two ways: a version out of range throws,
 * while bad content gives a null object and a non-zero error code. The tests near the end share
 * MarkedCamera, whose fiducials, photograph and marks must be linked before undo, copying or
 * Check() has any links to keep or repair.
 */
#include "Tarquil/model/Camera.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/numerics/VectorRandom.h"
#include "platform/classlib/VArchiver.h"
#include "Tarquil/framework/Messages.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/ArchiveBytes.h"

namespace {

// Archives one object into a fresh in-memory archive. The buffer is copied before close(), so the
// result does not depend on the archive and can be compared or read again later.
std::vector<std::uint8_t> Write(const VObject* top) {
  VArchiver a(1);
  a.putObject(top, 0);
  std::vector<std::uint8_t> bytes = a.buffer();
  a.close();
  return bytes;
}

// Reads the top object, then a VString sentinel that proves the record was
// consumed exactly.
std::unique_ptr<Camera> ReadWithSentinel(const std::vector<std::uint8_t>& bytes) {
  VArchiver a(bytes.data(), bytes.size());
  std::unique_ptr<VObject> top(a.getObject(nullptr));
  // The second read starts where the first one stopped. If the camera's reader took one field too
  // few or too many, this would begin in the middle of a record and would not yield the string
  // "end".
  std::unique_ptr<VObject> sentinel(a.getObject(nullptr));
  EXPECT_EQ(a.errorCode(), 0);
  auto* s = dynamic_cast<VString*>(sentinel.get());
  EXPECT_TRUE(s && *s == "end");
  return std::unique_ptr<Camera>(dynamic_cast<Camera*>(top.release()));
}

// The body of a default camera after its name, as written from version 1.6 on.
void DefaultBodyAfterName(ArchiveBytes& b) {
  // Lengths are archived in metres while the tests think in millimetres, hence the division by
  // 1000. The principal point is the centre of the format: 35 / 2 = 17.5 and 24 / 2 = 12.
  b.RandomVariable(50.0 / 1000);
  b.RandomVector("Point2DRandom", {35.0 / 1000, 24.0 / 1000});
  b.RandomVector("Point2DRandom", {17.5 / 1000, 12.0 / 1000});
}

TEST(Camera, DefaultsInMillimetres) {
  Camera c;
  RandomVariable f;
  Point2DRandom format, pp;
  // The second argument selects the unit: 1 gives millimetres, 0 gives metres.
  c.GetFocalLength(f, 1);
  c.GetFormatSize(format, 1);
  c.GetPrincipalPoint(pp, 1);
  EXPECT_DOUBLE_EQ(f.GetValue(), 50);
  EXPECT_DOUBLE_EQ(format.x().GetValue(), 35);
  EXPECT_DOUBLE_EQ(format.y().GetValue(), 24);
  EXPECT_DOUBLE_EQ(pp.x().GetValue(), 17.5);
  EXPECT_DOUBLE_EQ(pp.y().GetValue(), 12);
  EXPECT_EQ(f.Variance(), 0);
  EXPECT_DOUBLE_EQ(c.GetPixelSquareness().GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(c.GetPixelSquareness().Variance(), 0.0001);
  EXPECT_EQ(c.GetCameraType(), 0);
  EXPECT_EQ(c.IsCalibrated(), 0);
  EXPECT_EQ(c.HasFiducials(), 0);
  EXPECT_EQ(c.GetFiducials(), nullptr);
}

// A variance scales with the square of the length factor. 0.0001 in square millimetres becomes
// 0.0001 * 1e-6 = 1e-10 in square metres, whereas the value 28 is only multiplied by 1e-3. Scaling
// both by the same factor would pass for the value and fail here.
TEST(Camera, MillimetreVarianceIsScaledBothWays) {
  Camera c;
  c.SetFocalLength(RandomVariable(28, 0.0001), 1);
  RandomVariable m, mm;
  c.GetFocalLength(m, 0);
  c.GetFocalLength(mm, 1);
  EXPECT_DOUBLE_EQ(m.Variance(), 1e-10);
  EXPECT_DOUBLE_EQ(mm.Variance(), 0.0001);
  EXPECT_DOUBLE_EQ(m.GetValue(), 0.028);
}

// With 1 the coefficients come back in their raw form, with 0 in the metre form, and each
// coefficient has its own factor between the two. The first goes from 2e-3 to 2e-3 / 1e6 = 2e-9,
// the third from 4e-4 to 4e-4 / 1e3 = 4e-7. Elements count from 1, the plain arrays from 0.
TEST(Camera, LensDistortionRawAndMetreForms) {
  Camera c;
  VectorRandom metre(4);
  const double values[4] = {2e-3, 5e-7, 4e-4, -3e-4};
  for (int i = 1; i <= 4; ++i) metre.element(i) = RandomVariable(values[i - 1], 1e-8);
  c.SetLensDistortion(metre, 0);
  VectorRandom raw(4), back(4);
  c.GetLensDistortion(raw, 1);
  c.GetLensDistortion(back, 0);
  const double factors[4] = {1e6, 1e12, 1e3, 1e3};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(raw.element(i).GetValue(), values[i - 1] / factors[i - 1]) << i;
    EXPECT_DOUBLE_EQ(back.element(i).GetValue(), values[i - 1]) << i;
    // The variance has gone to the raw form and back, so a rounding difference is accepted. The
    // tolerance of 1e-20 is 1e-12 of the expected 1e-8.
    EXPECT_NEAR(back.element(i).Variance(), 1e-8, 1e-20) << i;
  }
}

// A prefix is whatever stands before the first colon, digits or not, provided that it is at most
// three characters long. "123:Nikon" has its colon at index 3 and loses the prefix; "1234:Nikon"
// has it at index 4 and keeps everything behind the new number. An empty prefix counts as well, so
// ":Nikon" becomes "4:Nikon", and later colons stay, as in "9:b:c".
TEST(Camera, SetNumberedNameReplacesShortPrefixes) {
  struct Case {
    const char* before;
    int n;
    const char* after;
  } cases[] = {
      {"Nikon", 3, "3:Nikon"},   {"2:Nikon", 3, "3:Nikon"},     {"123:Nikon", 7, "7:Nikon"},
      {":Nikon", 4, "4:Nikon"},  {"1234:Nikon", 5, "5:1234:Nikon"}, {"", 1, "1:"},
      {"a:b:c", 9, "9:b:c"},
  };
  for (const Case& k : cases) {
    Camera c;
    c.SetName(k.before);
    c.SetNumberedName(k.n);
    EXPECT_STREQ(c.GetName().gets(), k.after) << k.before;
  }
  // Numbering again replaces the earlier number: "Canon" becomes "1:Canon" and then "2:Canon", not
  // "2:1:Canon".
  Camera twice;
  twice.SetName("Canon");
  twice.SetNumberedName(1);
  twice.SetNumberedName(2);
  EXPECT_STREQ(twice.GetName().gets(), "2:Canon");
}

// Pins the current layout byte for byte: version, name, focal length, format, principal point,
// pixel squareness, distortion, fiducial list, four longs and the photograph list. A camera
// without fiducials writes a null in place of the list. A change to the layout breaks this test
// and needs a new version number, or files already written could no longer be told apart.
TEST(Camera, GoldenFileWithoutFiducials) {
  Camera c;
  ArchiveBytes b;
  b.Begin("Camera").Double(1.8).VStringRecord("");
  DefaultBodyAfterName(b);
  b.RandomVariable(1.0, 0.0001);
  b.RandomVector("VectorRandom", {0, 0, 0, 0});
  b.Null().Long(0).Long(0).Long(0).Long(0);
  b.EmptyList();
  EXPECT_EQ(Write(&c), b.bytes);
}

TEST(Camera, GoldenFileWithFiducialsReadsBackEqual) {
  Camera c;
  c.SetName("Karvin 35");
  c.SetCameraType(0);
  c.SetHasFiducials(1);
  c.SetCalibrated(1);
  // The order of adding is the order in the file and after reading, so "Lower" is expected at
  // index 1 below.
  for (auto [name, x, y] : {std::tuple{"Upper", 0.0, 0.0}, std::tuple{"Lower", 0.0, 16.6}}) {
    auto* f = new Fiducial;
    f->GetName() = name;
    f->SetPosition(Point2DDouble(x, y));
    c.AddFiducial(f);
  }
  ArchiveBytes b;
  b.Begin("Camera").Double(1.8).VStringRecord("Karvin 35");
  DefaultBodyAfterName(b);
  b.RandomVariable(1.0, 0.0001);
  b.RandomVector("VectorRandom", {0, 0, 0, 0});
  b.Begin("VOrdCollect").Long(2).Begin("VObjArray").Long(2);
  b.Begin("Fiducial").Double(1.0).VStringRecord("Upper").DoubleVector("Point2DDouble", {0, 0}).Null();
  b.Begin("Fiducial").Double(1.0).VStringRecord("Lower").DoubleVector("Point2DDouble", {0, 16.6}).Null();
  // The second long is the camera type. The first and third are 1 because both the fiducial flag
  // and the calibrated flag were set above.
  b.Long(1).Long(0).Long(1).Long(0);
  b.EmptyList();
  const std::vector<std::uint8_t> written = Write(&c);
  EXPECT_EQ(written, b.bytes);

  ArchiveBytes tail = b;
  tail.VStringRecord("end");
  std::unique_ptr<Camera> r = ReadWithSentinel(tail.bytes);
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->GetName().gets(), "Karvin 35");
  EXPECT_EQ(r->HasFiducials(), 1);
  EXPECT_EQ(r->IsCalibrated(), 1);
  ASSERT_TRUE(r->GetFiducials());
  ASSERT_EQ(r->GetFiducials()->count(), 2);
  auto* lower = static_cast<Fiducial*>(r->GetFiducials()->idAt(1));
  EXPECT_STREQ(lower->GetName().gets(), "Lower");
  EXPECT_DOUBLE_EQ(lower->GetPosition().y(), 16.6);
  // The Fiducial record above carries a version, a name, a position and a null, but no number, so
  // a fiducial that was read starts at 0.
  EXPECT_EQ(lower->GetNumber(), 0);
  RandomVariable f;
  r->GetFocalLength(f, 1);
  EXPECT_DOUBLE_EQ(f.GetValue(), 50);
  EXPECT_EQ(r->GetPhotographs()->count(), 0);
  // Written again, the read camera gives the same bytes.
  EXPECT_EQ(Write(r.get()), written);
}

// Records of old versions, each followed by the sentinel.
struct OldCase {
  // The body writes what follows the class header, beginning with the version; the loop adds the
  // header before it and the sentinel after it. The check then sees the camera that was read.
  const char* label;
  std::function<void(ArchiveBytes&)> body;
  std::function<void(const Camera&)> check;
};

void OldPixelBody(ArchiveBytes& b) {
  // oldImageWidth, oldImageHeight, focal length, pixel width and height, principal point in pixels
  b.Long(1000).Long(800).RandomVariable(0.008);
  b.RandomVariable(0.000012).RandomVariable(0.00001);
  b.RandomVector("Point2DRandom", {500, 400});
}

// The expected values follow from OldPixelBody(). A pixel is 0.012 mm wide and 0.010 mm high, so
// 1000 by 800 pixels give a format of 12 by 8 mm, and the principal point at pixel (500, 400) lies
// at (6, 4) mm. Squareness is width over height, 0.012 / 0.010 = 1.2. The old image size must
// survive in pixels beside the converted lengths.
void CheckPixelValues(const Camera& c) {
  Point2DRandom format, pp;
  c.GetFormatSize(format, 1);
  c.GetPrincipalPoint(pp, 1);
  EXPECT_NEAR(format.x().GetValue(), 12.0, 1e-9);
  EXPECT_NEAR(format.y().GetValue(), 8.0, 1e-9);
  EXPECT_NEAR(pp.x().GetValue(), 6.0, 1e-9);
  EXPECT_NEAR(pp.y().GetValue(), 4.0, 1e-9);
  EXPECT_DOUBLE_EQ(c.GetPixelSquareness().GetValue(), 1.2);
  long w, h;
  c.GetOldImageSize(w, h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 800);
}

// A camera without a fiducial list gives an empty vector, so callers can compare names without
// testing for null first.
std::vector<std::string> FiducialNames(const Camera& c) {
  std::vector<std::string> names;
  if (c.GetFiducials())
    for (int i = 0; i < c.GetFiducials()->count(); ++i)
      names.push_back(static_cast<Fiducial*>(c.GetFiducials()->idAt(i))->GetName().str());
  return names;
}

// The layouts differ in more than their length. Versions 1.0 and 1.2 put the name after the pixel
// body, 1.4 and 1.5 put it right after the version, and 1.6 and 1.7 store metres instead of
// pixels. The photograph list appears at the end in 1.7, and the pixel squareness is in the record
// from 1.8 on. A reader that picks the wrong branch loses its place and fails on the sentinel.
TEST(Camera, ReadsEveryOldVersionExactly) {
  // The body lambdas capture this vector by reference, so it must be declared before the table and
  // outlive the loop that calls them.
  const std::vector<double> zero4 = {0, 0, 0, 0};
  const OldCase cases[] = {
      {"1.0",
       [&](ArchiveBytes& b) {
         b.Double(1.0);
         OldPixelBody(b);
         b.VStringRecord("old").RandomVector("VectorRandom", zero4);
       },
       [](const Camera& c) {
         CheckPixelValues(c);
         // A 1.0 record ends with the distortion and has neither a type nor flags. The reader has
         // to supply type 4, calibrated and no fiducials by itself.
         EXPECT_EQ(c.GetCameraType(), 4);
         EXPECT_EQ(c.IsCalibrated(), 1);
         EXPECT_EQ(c.HasFiducials(), 0);
         EXPECT_STREQ(c.GetName().gets(), "old");
       }},
      {"1.2",
       [&](ArchiveBytes& b) {
         b.Double(1.2);
         OldPixelBody(b);
         b.VStringRecord("v12").RandomVector("VectorRandom", zero4).Long(0).Long(0);
         // Nothing checks these two doubles and this point after reading. They stand here because
         // the reader must still step over them to reach the sentinel.
         b.Double(7).Double(8).DoubleVector("Point2DDouble", {1, 2});
       },
       [](const Camera& c) {
         CheckPixelValues(c);
         EXPECT_EQ(c.GetCameraType(), 4);
         EXPECT_EQ(c.IsCalibrated(), 0);
       }},
      {"1.4 kind 1",
       [&](ArchiveBytes& b) {
         b.Double(1.4).VStringRecord("v14");
         OldPixelBody(b);
         b.RandomVector("VectorRandom", zero4).Long(1).Long(1).Double(0);
       },
       [](const Camera& c) {
         EXPECT_EQ(c.GetCameraType(), 1);
         // The old record holds no fiducial list, just a kind. The reader builds the fiducials
         // from it: four for kind 1 in version 1.4.
         EXPECT_EQ(FiducialNames(c), (std::vector<std::string>{"UpperLeft", "LowerLeft", "UpperRight", "LowerRight"}));
         EXPECT_EQ(c.HasFiducials(), 1);
         EXPECT_STREQ(c.GetName().gets(), "v14");
       }},
      {"1.5 kind 1",
       [&](ArchiveBytes& b) {
         b.Double(1.5).VStringRecord("v15");
         OldPixelBody(b);
         b.RandomVector("VectorRandom", zero4).Long(1).Long(1).Double(0);
       },
       [](const Camera& c) {
         // The same kind means something else one version later. Kind 1 was type 1 with four
         // corner fiducials in 1.4, and is type 0 with "Upper" and "Lower" in 1.5, so the version
         // has to be part of the mapping.
         EXPECT_EQ(c.GetCameraType(), 0);
         EXPECT_EQ(FiducialNames(c), (std::vector<std::string>{"Upper", "Lower"}));
       }},
      {"1.5 kind 3",
       [&](ArchiveBytes& b) {
         b.Double(1.5).VStringRecord("v15");
         OldPixelBody(b);
         b.RandomVector("VectorRandom", zero4).Long(1).Long(3).Double(0);
       },
       [](const Camera& c) {
         // Kind 3 is mapped to type 6 but gets the same pair of fiducials as kind 1, with the
         // lower one at y = 16.6.
         EXPECT_EQ(c.GetCameraType(), 6);
         ASSERT_EQ(FiducialNames(c), (std::vector<std::string>{"Upper", "Lower"}));
         EXPECT_DOUBLE_EQ(static_cast<Fiducial*>(c.GetFiducials()->idAt(1))->GetPosition().y(), 16.6);
         EXPECT_EQ(c.HasFiducials(), 1);
         EXPECT_EQ(c.IsNoFiducialFilm(), 0);
       }},
      {"1.6",
       [&](ArchiveBytes& b) {
         b.Double(1.6).VStringRecord("v16");
         b.RandomVariable(0.035).RandomVector("Point2DRandom", {0.036, 0.024});
         b.RandomVector("Point2DRandom", {0.018, 0.012}).RandomVector("VectorRandom", {1e-5, 0, 0, 0});
         b.Null().Long(1).Long(5).Long(0).Long(1);
       },
       [](const Camera& c) {
         // From 1.6 on the type is taken from the file as it stands, without the mapping that 1.4
         // and 1.5 go through.
         EXPECT_EQ(c.GetCameraType(), 5);
         EXPECT_EQ(c.IsNoFiducialFilm(), 1);
         // A 1.6 record has no squareness field, so the value stays at the default of 1.0.
         EXPECT_DOUBLE_EQ(c.GetPixelSquareness().GetValue(), 1.0);
         VectorRandom k(4);
         c.GetLensDistortion(k, 1);
         EXPECT_DOUBLE_EQ(k.element(1).GetValue(), 1e-5);
         Point2DRandom format;
         c.GetFormatSize(format, 0);
         EXPECT_DOUBLE_EQ(format.x().GetValue(), 0.036);
       }},
      {"1.7",
       [&](ArchiveBytes& b) {
         b.Double(1.7).VStringRecord("v17");
         b.RandomVariable(0.035).RandomVector("Point2DRandom", {0.036, 0.024});
         b.RandomVector("Point2DRandom", {0.018, 0.012}).RandomVector("VectorRandom", zero4);
         b.Null().Long(0).Long(3).Long(0).Long(0).EmptyList();
       },
       [](const Camera& c) {
         EXPECT_EQ(c.GetCameraType(), 3);
         EXPECT_STREQ(c.GetName().gets(), "v17");
         EXPECT_EQ(c.GetPhotographs()->count(), 0);
       }},
  };
  for (const OldCase& k : cases) {
    SCOPED_TRACE(k.label);
    ArchiveBytes b;
    b.Begin("Camera");
    k.body(b);
    b.VStringRecord("end");
    std::unique_ptr<Camera> c = ReadWithSentinel(b.bytes);
    ASSERT_TRUE(c);
    k.check(*c);
  }
}

TEST(Camera, VersionOutsideRangeIsRefused) {
  for (double version : {0.9, 1.9}) {
    ArchiveBytes b;
    // The record stops after the version. The refusal therefore has to come before any further
    // field is read, otherwise the reader would run into the end of the data.
    b.Begin("Camera").Double(version);
    VArchiver a(b.bytes.data(), b.bytes.size());
    try {
      std::unique_ptr<VObject> o(a.getObject(nullptr));
      ADD_FAILURE() << "version " << version << " was read";
    } catch (const VersionException& e) {
      // The exception carries the versions as floats, so the double is narrowed before comparing;
      // 1.9 has no exact form in either type.
      EXPECT_FLOAT_EQ(e.GetFoundVersion(), static_cast<float>(version));
      EXPECT_STREQ(e.GetClassName(), "Camera");
      EXPECT_FLOAT_EQ(e.GetCurrentVersion(), 1.8f);
      if (version > 1.8) {
        // The recorder must exist before WarnUser() is called, as it is what receives the message.
        // The texts it collects are then compared word for word.
        RecordingUserInterface ui;
        WarnUser(444, static_cast<double>(e.GetFoundVersion()), e.GetClassName(),
                 static_cast<double>(e.GetCurrentVersion()));
        ASSERT_EQ(ui.MessageTexts().size(), 1u);
        EXPECT_EQ(ui.MessageTexts()[0],
                  "Incorrect file version.\nVersion 1.90 for Camera does not match current version 1.80.");
      }
    }
  }
}

// A well-formed object of the wrong class sits where the fiducial list or a null belongs. The
// reader has to check the class of what it got, not merely that something could be read.
TEST(Camera, ForeignFiducialListIsRefused) {
  ArchiveBytes b;
  b.Begin("Camera").Double(1.6).VStringRecord("x");
  DefaultBodyAfterName(b);
  b.RandomVector("VectorRandom", {0, 0, 0, 0});
  b.VStringRecord("not a list").Long(0).Long(0).Long(0).Long(0);
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<VObject> o(a.getObject(nullptr));
  EXPECT_EQ(o, nullptr);
  EXPECT_NE(a.errorCode(), 0);
}

TEST(Camera, DistortionOfWrongSizeIsRefused) {
  ArchiveBytes b;
  b.Begin("Camera").Double(1.6).VStringRecord("x");
  DefaultBodyAfterName(b);
  // Three coefficients instead of the four that a camera holds. The rest of the record is valid,
  // so the length of this vector is the one thing that can cause the refusal.
  b.RandomVector("VectorRandom", {0, 0, 0});
  b.Null().Long(0).Long(0).Long(0).Long(0);
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<VObject> o(a.getObject(nullptr));
  EXPECT_EQ(o, nullptr);
  EXPECT_NE(a.errorCode(), 0);
}

TEST(Camera, NegativeCameraTypeIsRefused) {
  // The lower bound is what is tested: -1 is refused, 0 is the first value accepted, and a large
  // type such as 40 is read and kept unchanged.
  for (int type : {-1, 0, 6, 40}) {
    ArchiveBytes b;
    b.Begin("Camera").Double(1.6).VStringRecord("x");
    DefaultBodyAfterName(b);
    b.RandomVector("VectorRandom", {0, 0, 0, 0});
    b.Null().Long(0).Long(type).Long(0).Long(0);
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<VObject> o(a.getObject(nullptr));
    if (type < 0) {
      EXPECT_EQ(o, nullptr);
      EXPECT_NE(a.errorCode(), 0);
    } else {
      ASSERT_NE(dynamic_cast<Camera*>(o.get()), nullptr) << type;
      EXPECT_EQ(static_cast<Camera*>(o.get())->GetCameraType(), type);
    }
  }
}

TEST(Camera, WhatACameraReadsItWritesAndReadsAgain) {
  // A huge focal-length variance and, in an old pixel-based file, a principal-point
  // variance that the pixel size turns into infinity.
  ArchiveBytes huge;
  huge.Begin("Camera").Double(1.8).VStringRecord("huge");
  huge.RandomVariable(0.05, 1.4e289);
  huge.RandomVector("Point2DRandom", {0.036, 0.024});
  huge.RandomVector("Point2DRandom", {0.018, 0.012});
  huge.RandomVariable(1.0).RandomVector("VectorRandom", {0, 0, 0, 0});
  huge.Null().Long(0).Long(0).Long(0).Long(0).EmptyList();
  ArchiveBytes old;
  old.Begin("Camera").Double(1.5).VStringRecord("old");
  // With a pixel size of 1e200 the lengths stay finite, 1000 * 1e200 = 1e203. The variance is
  // multiplied by the square of the size, 1e200 * 1e400 = 1e600, which is past the largest double
  // and becomes infinity.
  old.Long(1000).Long(800).RandomVariable(0.008).RandomVariable(1e200).RandomVariable(1e200);
  // The point is spelt out field by field because each coordinate needs a variance of its own.
  old.Begin("Point2DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(2);
  old.RandomVariable(500, 1e200).RandomVariable(400, 1e200);
  old.RandomVector("VectorRandom", {0, 0, 0, 0}).Long(0).Long(0).Double(0);
  for (const ArchiveBytes* b : {&huge, &old}) {
    VArchiver a(b->bytes.data(), b->bytes.size());
    std::unique_ptr<Camera> read(a.getObjectAs<Camera>());
    ASSERT_TRUE(read);
    // The first save brings the old record to the current layout. From then on reading and writing
    // must be stable, so the second save is compared with the first and not with the original
    // bytes.
    const std::vector<std::uint8_t> saved = Write(read.get());
    VArchiver again(saved.data(), saved.size());
    std::unique_ptr<Camera> back(again.getObjectAs<Camera>());
    ASSERT_TRUE(back) << read->GetName().gets();
    EXPECT_EQ(Write(back.get()), saved);
  }
}

TEST(Camera, OldPixelSizeThatLeavesNoVarianceIsRefused) {
  // A pixel width of 0 times an infinite principal-point variance.
  ArchiveBytes b;
  b.Begin("Camera").Double(1.5).VStringRecord("old");
  b.Long(1000).Long(800).RandomVariable(0.008).RandomVariable(0).RandomVariable(0.00001);
  b.Begin("Point2DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(2);
  // Zero times infinity is not a number, in contrast to the infinite variance that the test above
  // accepts. Such a result cannot be kept as a variance, so the whole camera is refused.
  b.RandomVariable(500, std::numeric_limits<double>::infinity()).RandomVariable(400);
  b.RandomVector("VectorRandom", {0, 0, 0, 0}).Long(0).Long(0).Double(0);
  VArchiver a(b.bytes.data(), b.bytes.size());
  std::unique_ptr<VObject> o(a.getObject(nullptr));
  EXPECT_EQ(o, nullptr);
  EXPECT_NE(a.errorCode(), 0);
}

TEST(Camera, OldPixelSizeThatTakesValuesBeyondAnyNumberIsRefused) {
  // The format and principal point grow past the largest double; the squareness of a
  // pixel height near 0.
  const struct {
    // For the first pair the format width is 1000 * 1e306 = 1e309, beyond the limit of about
    // 1.8e308. For the second pair the lengths are fine but the squareness is 1e-5 / 1e-320 =
    // 1e315. The height 1e-320 is tiny but not zero, so a test for a zero height alone would miss
    // it.
    double width, height;
  } pixels[] = {{1e306, 1e-5}, {0.00001, 1e-320}};
  for (const auto& p : pixels) {
    ArchiveBytes b;
    b.Begin("Camera").Double(1.5).VStringRecord("old");
    b.Long(1000).Long(800).RandomVariable(0.008).RandomVariable(p.width).RandomVariable(p.height);
    b.Begin("Point2DRandom").Double(1.0).Double(1.0).Double(1.0).Long(1).Long(2);
    b.RandomVariable(500).RandomVariable(400);
    b.RandomVector("VectorRandom", {0, 0, 0, 0}).Long(0).Long(0).Double(0);
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<VObject> o(a.getObject(nullptr));
    EXPECT_EQ(o, nullptr) << p.width << " " << p.height;
    EXPECT_NE(a.errorCode(), 0) << p.width << " " << p.height;
  }
}

TEST(Camera, CopyKeepsTheStoredDistortionExactly) {
  Camera c;
  VectorRandom k(4);
  // These values punish a copy that goes through the metre form. The first coefficient has a
  // factor of 1e6, so its variance would become 1e300 * 1e12 = 1e312 and overflow. CopyFrom()
  // therefore has to take over the raw values.
  k.element(1) = RandomVariable(1e-7, 1e300);
  k.element(2) = RandomVariable(3e-12, std::numeric_limits<double>::denorm_min() * 172);
  k.element(3) = RandomVariable(-2.5e-5, 0.1);
  k.element(4) = RandomVariable(1e-300, 0);
  c.SetLensDistortion(k, 1);
  Camera copy;
  copy.CopyFrom(c);
  VectorRandom back(4);
  copy.GetLensDistortion(back, 1);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(back.element(i) == k.element(i), 1) << i;
}

TEST(Camera, ReadNameFromArchiveReadsOnlyTheName) {
  Camera c;
  c.SetName("Only the name");
  const std::vector<std::uint8_t> bytes = Write(&c);
  VArchiver a(bytes.data(), bytes.size());
  Camera reader;
  EXPECT_STREQ(reader.ReadNameFromArchive(a).gets(), "Only the name");

  // An archive that starts with another class leaves the camera's own name untouched, and that
  // name is what comes back.
  Fiducial notACamera;
  const std::vector<std::uint8_t> other = Write(&notACamera);
  VArchiver b(other.data(), other.size());
  Camera keeps;
  keeps.SetName("mine");
  EXPECT_STREQ(keeps.ReadNameFromArchive(b).gets(), "mine");
}

TEST(Camera, TwoSettersUndoneTwice) {
  // Declared before the camera so that it is destroyed after it; the camera holds a pointer to the
  // agent.
  ChangeAgent agent;
  Camera c;
  c.SetChangeAgent(&agent);
  c.SetFocalLength(RandomVariable(28), 1);
  c.SetPrincipalPoint(Point2DRandom(RandomVariable(1), RandomVariable(2)), 1);
  // Two setters on one object make a single entry. The agent keeps the state from before the first
  // change, so one undo takes back both.
  EXPECT_EQ(agent.Count(), 1);
  RandomVariable f;
  Point2DRandom pp;
  agent.UndoAllChanges();
  c.GetFocalLength(f, 1);
  c.GetPrincipalPoint(pp, 1);
  EXPECT_DOUBLE_EQ(f.GetValue(), 50);
  EXPECT_DOUBLE_EQ(pp.x().GetValue(), 17.5);
  // Undoing a second time swaps the states again and works as a redo: the focal length returns to
  // 28 and the principal point to (1, 2).
  agent.UndoAllChanges();
  c.GetFocalLength(f, 1);
  c.GetPrincipalPoint(pp, 1);
  EXPECT_DOUBLE_EQ(f.GetValue(), 28);
  EXPECT_DOUBLE_EQ(pp.y().GetValue(), 2);
  agent.CommitChanges();
}

// A camera with two numbered fiducials, each marked once on a photograph.
struct MarkedCamera {
  Camera camera;
  Photograph photo;
  FiducialPoint* marks[2];
  // Builds the links in the order they depend on each other: fiducials first, then their numbers,
  // then the photograph's camera, and last the marks, which need both a photograph and a fiducial.
  // Fiducial A lies at (0, 0) with its mark at (0, 5), B at (10, 0) with its mark at (100, 5).
  MarkedCamera() {
    camera.SetHasFiducials(1);
    for (int i = 0; i < 2; ++i) {
      auto* f = new Fiducial;
      f->GetName() = i ? "B" : "A";
      f->SetPosition(Point2DDouble(i * 10.0, 0));
      camera.AddFiducial(f);
    }
    camera.RenumberFiducials();
    photo.SetCamera(&camera, 0);
    for (int i = 0; i < 2; ++i)
      marks[i] = photo.AddFiducialMark(Point2DDouble(100.0 * i, 5), Fid(i));
  }
  // Looks up by the present place in the list, so Fid(0) is B once A has been removed. Tests that
  // care about identity keep the pointer instead.
  Fiducial* Fid(int i) { return static_cast<Fiducial*>(camera.GetFiducials()->idAt(i)); }
};

TEST(Camera, UndoingAChangeKeepsFiducialMarksLinked) {
  MarkedCamera m;
  ChangeAgent agent;
  m.camera.SetChangeAgent(&agent);
  Fiducial* a = m.Fid(0);
  m.camera.SetFocalLength(RandomVariable(35), 1);
  agent.UndoAllChanges();
  agent.CommitChanges();
  ASSERT_EQ(m.camera.GetFiducials()->count(), 2);
  // The undo must leave the same Fiducial object in the list. An equal copy would pass a
  // comparison by name but leave the marks pointing at an object that is no longer the camera's.
  EXPECT_EQ(m.Fid(0), a);
  EXPECT_EQ(m.marks[0]->GetFiducial(), a);
  EXPECT_TRUE(a->GetMarks()->containsSame(m.marks[0]));
}

TEST(Camera, FiducialThatGoesAwayUnlinksItsMarks) {
  MarkedCamera m;
  ChangeAgent agent;
  m.camera.SetChangeAgent(&agent);
  // A dialog copy without fiducial A, taken over with OK.
  Camera edited;
  // The copy gets Fiducial objects of its own, which is why one of them can be deleted below
  // without touching those of m.camera.
  edited.CopyFrom(m.camera);
  Fiducial* a = static_cast<Fiducial*>(edited.GetFiducials()->idAt(0));
  edited.RemoveFiducial(a);
  // A removed fiducial belongs to the caller, who has to delete it.
  delete a;
  m.camera.CopyFrom(edited);
  ASSERT_EQ(m.camera.GetFiducials()->count(), 1);
  EXPECT_EQ(m.marks[0]->GetFiducial(), nullptr);
  // B moves from index 1 to index 0, yet its mark must follow it. Matching old and new fiducials
  // by position would tie this mark to the wrong one.
  EXPECT_EQ(m.marks[1]->GetFiducial(), m.Fid(0));
  // Undo brings fiducial A back, with its mark.
  agent.UndoAllChanges();
  ASSERT_EQ(m.camera.GetFiducials()->count(), 2);
  EXPECT_STREQ(m.marks[0]->GetFiducial()->GetName().gets(), "A");
  EXPECT_TRUE(m.marks[0]->GetFiducial()->GetMarks()->containsSame(m.marks[0]));
  agent.CommitChanges();
  m.camera.SetHasFiducials(0);
  EXPECT_EQ(m.marks[0]->GetFiducial(), nullptr);
  EXPECT_EQ(m.marks[1]->GetFiducial(), nullptr);
  EXPECT_EQ(m.camera.GetFiducials(), nullptr);
}

TEST(Camera, DestroyedCameraLeavesNoMarkOrPhotographPointingAtIt) {
  Photograph photo;
  // Held by pointer so that the camera can be destroyed while the photograph and its mark are
  // still alive to be asked.
  auto camera = std::make_unique<Camera>();
  camera->SetHasFiducials(1);
  auto* f = new Fiducial;
  camera->AddFiducial(f);
  photo.SetImageSize(10, 10);
  photo.SetCamera(camera.get(), 0);
  FiducialPoint* mark = photo.AddFiducialMark(Point2DDouble(1, 1), f);
  camera.reset();
  EXPECT_EQ(mark->GetFiducial(), nullptr);
  EXPECT_EQ(photo.GetCamera(), nullptr);
}

TEST(Camera, CheckOfConsistentCameraLogsNothing) {
  MarkedCamera m;
  VOrdCollect log;
  EXPECT_EQ(m.camera.Check(nullptr, &log, 0), 1);
  EXPECT_EQ(log.count(), 0);
}

TEST(Camera, CheckFindsAndRepairsMissingFiducial) {
  MarkedCamera m;
  Fiducial* b = m.Fid(1);
  // The fiducial is taken out but not deleted. Its mark still refers to it, and the repair below
  // has to put this very object back.
  m.camera.RemoveFiducial(b);
  Camera other;  // a second fiducial camera: no wholesale reassignment
  other.SetHasFiducials(1);
  VOrdCollect log;
  EXPECT_EQ(m.camera.Check(nullptr, &log, 0), 0);
  ASSERT_EQ(log.count(), 1);
  // The leading "e" marks an error line; ConsistencyCheck counts its messages by that first
  // letter. The brackets are empty because the camera has no name.
  EXPECT_STREQ(static_cast<VString*>(log.idAt(0))->gets(), "e Camera <> should have Fiducial <B> but does not.");
  m.camera.Check(nullptr, &log, 3);
  EXPECT_TRUE(m.camera.GetFiducials()->containsSame(b));
  log.deleteAll();
}

}  // namespace
