#include "Tarquil/model/ModelArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Tarquil/model/PolygonData.h"
#include "Tarquil/model/ThreeDShape.h"
#include "platform/classlib/VArchiver.h"
#include "tests/support/ClassLibErrorRecorder.h"

namespace {

int liveFeatures = 0;
int liveOthers = 0;

// A shape's feature that counts its instances.
class CountedFeature : public GeomFeature {
  VCLASS_DECLARE(CountedFeature);

 public:
  CountedFeature() { ++liveFeatures; }
  ~CountedFeature() override { --liveFeatures; }
};
VCLASS_DEFINE(CountedFeature, GeomFeature)

// Anything else that counts its instances.
class CountedObject : public VObject {
  VCLASS_DECLARE(CountedObject);

 public:
  CountedObject() { ++liveOthers; }
  ~CountedObject() override { --liveOthers; }
  void putTo(VArchiver&) const override {}
  void getFrom(VArchiver&) override {}
};
VCLASS_DEFINE(CountedObject, VObject)

// A shape whose file holds one stray: an inner feature that is not the shape's, or an
// element among the faces that is no feature.
std::vector<std::uint8_t> DamagedShape(bool strayFeature) {
  ThreeDShape shape(VString("s.plg"));
  auto* face = new PolygonData;
  for (double x : {0.0, 1.0, 2.0}) face->AddPoint(new Point3DDouble(x, x * x, 0));
  shape.AddFeature(face);
  std::unique_ptr<VObject> stray;
  if (strayFeature) {
    stray = std::make_unique<CountedFeature>();
    face->AddInnerFeature(static_cast<GeomFeature*>(stray.get()));
  } else {
    stray = std::make_unique<CountedObject>();
    shape.GetFaces()->add(stray.get());
  }
  VArchiver out(VString(), 1);
  out.putObject(&shape, 0);
  out.close();
  // The stray is the test's own.
  if (strayFeature) {
    face->GetInnerFeatures()->reset();
  } else {
    shape.GetFaces()->removeAt(shape.GetFaces()->count() - 1);
  }
  return out.buffer();
}

TEST(ReadLeftovers, AShapesStraysWaitForItAndOthersGoAtOnce) {
  enum class Leftovers { none, deleted, destroyed };
  struct Case {
    const char* name;
    bool strayFeature;
    Leftovers leftovers;
    int liveAfterRead;  // strays alive once the read failed
  };
  const Case cases[] = {
      {"feature, no leftovers", true, Leftovers::none, 0},
      {"feature, deleted", true, Leftovers::deleted, 1},
      {"feature, leftovers destroyed", true, Leftovers::destroyed, 1},
      {"other, deleted", false, Leftovers::deleted, 0},
  };
  ClassLibErrorRecorder errors;
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = DamagedShape(c.strayFeature);
    ASSERT_EQ(liveFeatures + liveOthers, 0) << c.name;
    {
      std::optional<ReadLeftovers> leftovers;
      if (c.leftovers != Leftovers::none) leftovers.emplace();
      VArchiver a(bytes.data(), bytes.size());
      if (leftovers) leftovers->Attach(a);
      std::unique_ptr<ThreeDShape> read(a.getObjectAs<ThreeDShape>());
      EXPECT_FALSE(read) << c.name;
      EXPECT_EQ(a.errorCode(), VArchiver::kDamaged) << c.name;
      EXPECT_EQ(liveFeatures + liveOthers, c.liveAfterRead) << c.name;
      if (c.leftovers == Leftovers::deleted) {
        leftovers->Delete();
        EXPECT_EQ(liveFeatures + liveOthers, 0) << c.name;
      }
    }
    EXPECT_EQ(liveFeatures + liveOthers, 0) << c.name;
  }
}

}  // namespace
