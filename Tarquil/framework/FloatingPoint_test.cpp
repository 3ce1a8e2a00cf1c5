/*
 * Writes a record holding one double into a byte buffer, reads it back through the archiver and
 * checks what AcceptFinite made of it. An accepted value gives an object and no error; a refused
 * one gives null, the damaged code and exactly one message.
 */
#include "Tarquil/framework/FloatingPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/classlib/VArchiver.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ClassLibErrorRecorder.h"

namespace {

// Reads one double and accepts it only when it is finite.
class FiniteReader : public VObject {
  VCLASS_DECLARE(FiniteReader);

 public:
  void putTo(VArchiver&) const override {}
  void getFrom(VArchiver& a) override {
    double x = 0;
    a.getDouble(x);
    // The finite 1.0 comes first, so the check has to go past the first value to find a bad x.
    accepted = AcceptFinite(a, {1.0, x}, why);
  }
  // Static because the archiver creates the reader itself, which leaves the test no instance to
  // set before reading.
  static inline const char* why = nullptr;
  bool accepted = false;
};
VCLASS_DEFINE(FiniteReader, VObject)

}  // namespace

TEST(FloatingPoint, AReaderAcceptsFiniteValuesAndRefusesTheRecordOfAnyOther) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* why;
    const char* text;  // the refusal's text, or null when accepted
  };
  // Negative zero counts as finite. A refusal with a reason names the reader and the reason; with
  // a null reason the archiver's general text for a damaged archive appears.
  const Case cases[] = {
      {2.5, "x is not finite", nullptr},
      {-0.0, nullptr, nullptr},
      {nan, "x is not finite", "FiniteReader::getFrom(): x is not finite"},
      {-inf, "x is not finite", "FiniteReader::getFrom(): x is not finite"},
      {inf, nullptr, "VArchiver: The archive is damaged or ends early (reading FiniteReader)."},
  };
  for (const Case& c : cases) {
    ClassLibErrorRecorder errors;
    ArchiveBytes b;
    b.Begin("FiniteReader").Double(c.value);
    FiniteReader::why = c.why;
    VArchiver a(b.bytes.data(), b.bytes.size());
    std::unique_ptr<VObject> got(a.getObject(nullptr));
    // A null text marks the cases that must be accepted.
    if (!c.text) {
      ASSERT_NE(got, nullptr) << c.value;
      EXPECT_TRUE(static_cast<FiniteReader*>(got.get())->accepted);
      EXPECT_EQ(a.errorCode(), 0);
      EXPECT_TRUE(errors.texts.empty());
    } else {
      EXPECT_EQ(got, nullptr) << c.value;
      EXPECT_EQ(a.errorCode(), VArchiver::kDamaged);
      ASSERT_EQ(errors.texts.size(), 1u);
      EXPECT_EQ(errors.texts[0], c.text);
    }
  }
}
