/*
 * Checks the message boxes, the fatal ends of the program, floating-point fault reporting and a
 * few utilities. The message tests share a fixture whose recording interface keeps the icon,
 * caption, text and owner flag of a box, so a test triggers a message and then inspects ui.calls.
 * The floating-point tests raise real processor flags and expect them back as MathException.
 * Caption, owner, preloaded texts and those flags outlive a single test, so they are reset around
 * the tests that use them.
 */
#include "Tarquil/framework/Messages.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <string>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/FloatingPoint.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Utilities.h"
#include "platform/classlib/VObject.h"
#include "platform/ui/RecordingUserInterface.h"
#include "resources/StringTable.h"

namespace {

// GoogleTest builds a new fixture for each test, so ui.calls starts empty, but the message state
// is global and has to be put back by TearDown.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { calib3::StringTableSetLanguage("en"); }
  void TearDown() override {
    calib3::StringTableSetLanguage("");
    SetMessageCaption("");
    // Tests point this at a QWidget on their own stack, which is already gone when TearDown runs.
    messageOwner = nullptr;
    FreeLowMemoryMessages();
  }
  RecordingUserInterface ui;
};

}  // namespace

TEST_F(MessagesTest, WarnUserBeforeMainViewHasNoOwnerAndEmptyCaption) {
  // Text 443 is also the low-memory text, but sent through WarnUser it gets the warning icon, not
  // the error icon.
  WarnUser(443);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].icon, UiIcon::warning);
  EXPECT_EQ(ui.calls[0].caption, "");
  EXPECT_FALSE(ui.calls[0].hasOwner);
  EXPECT_EQ(ui.calls[0].text, "Low memory.\nClose other applications or photographs.");
}

TEST_F(MessagesTest, WarnUserUsesCaptionAndOwner) {
  QWidget view;
  SetMessageCaption("Camera Calibrator");
  messageOwner = &view;
  WarnUser(445, 6);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].caption, "Camera Calibrator");
  EXPECT_TRUE(ui.calls[0].hasOwner);
  EXPECT_EQ(ui.calls[0].text,
            "Cannot complete: Four control points on at least 6 photos along with any fiducials "
            "are needed.");
}

TEST_F(MessagesTest, CaptionIsCutTo64Bytes) {
  SetMessageCaption(std::string(70, 'x'));
  EXPECT_EQ(GetMessageCaption(), std::string(64, 'x'));
  // A cut inside a multi-byte character drops the whole character.
  std::string title = std::string(63, 'a') + "\xE8\xAD\xA6";
  // The title has 66 bytes. Byte 64 is 0xAD, in the middle of the character, so the cut moves back
  // to byte 63, where 0xE8 begins it.
  SetMessageCaption(title);
  EXPECT_EQ(GetMessageCaption(), std::string(63, 'a'));
}

TEST_F(MessagesTest, LongPathsAreNotCut) {
  std::string path(5000, 'p');
  WarnUser(503, path.c_str());
  // The words after the path would be the first to go if the formatted text were cut.
  ShowWarning("%s and more", path.c_str());
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_EQ(ui.calls[0].text, "Unable to read in image:\n" + path);
  EXPECT_EQ(ui.calls[1].text, path + " and more");
}

TEST_F(MessagesTest, ShowWarningIsCaptionedWarningWithoutOwner) {
  QWidget view;
  // An owner is set on purpose: the box must still come out without one.
  messageOwner = &view;
  ShowWarning("rm::ActivePV");
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].caption, "Warning");
  EXPECT_FALSE(ui.calls[0].hasOwner);
  // The caption is loaded at each call, so a change of language shows in the next box.
  calib3::StringTableSetLanguage("ja");
  ShowWarning("x");
  EXPECT_EQ(ui.calls[1].caption, "警告");
}

TEST_F(MessagesTest, BoxThatCannotBeShownFallsBackToLowMemory) {
  std::string caption = "Camera Calibrator";
  PreloadLowMemoryMessages(std::move(caption));
  // The next ShowMessage fails, so the single recorded call below is the low-memory box and not
  // the text of 431.
  ui.FailMessages(1);
  WarnUser(431);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].icon, UiIcon::error);
  EXPECT_EQ(ui.calls[0].caption, "Camera Calibrator");
  EXPECT_EQ(ui.calls[0].text, "Low memory.\nClose other applications or photographs.");
  ReportLowMemoryCorrupted();
  EXPECT_EQ(ui.calls[1].text,
            "Low memory.\nClose other applications or photographs.\nYour project may be corrupted.");
}

TEST_F(MessagesTest, VersionMessage) {
  // The versions are floats; the message rounds them to two decimals, so 1.9f appears as 1.90.
  ReportVersionException(VersionException(1.9f, "Camera", 1.8f));
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].text,
            "Incorrect file version.\nVersion 1.90 for Camera does not match current version 1.80.");
}

TEST_F(MessagesTest, MathErrorNamesEachKind) {
  // Indexed by kind. The entries at 0 and 5 lie just outside the valid range 1 to 4 and exercise
  // the default case.
  const char* names[] = {"unknown", "Invalid number", "Overflow", "Underflow", "Divide by zero",
                         "unknown"};
  for (int kind = 0; kind <= 5; ++kind) {
    // Without this, calls[0] would still be the box of the previous kind.
    ui.Clear();
    ShowMathError(kind);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, std::string("A math exception occurred: ") + names[kind] + ".");
  }
}

TEST(FatalEndsDeathTest, AssertionEndsWithFailureStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, hence the escaped brackets and plus sign; the line
  // number is matched loosely because it moves with edits.
  EXPECT_EXIT(CALIB3_ASSERT_IN(1 + 1 == 3, "PREFRNCS"), ::testing::ExitedWithCode(1),
              "A fatal error has occured. Please report the following to Karvin:\n"
              "\\( 1 \\+ 1 == 3 \\) file:PREFRNCS at line:[0-9]+");
  EXPECT_EXIT(FatalError("Unable to set up %s", "floating point error handler"),
              ::testing::ExitedWithCode(1), "Fatal Error: Unable to set up floating point");
  // EXPECT_DEATH accepts any unsuccessful end, so here the message is checked but not an exact
  // exit status.
  EXPECT_DEATH(CALIB3_RUNTIME_ASSERT_IN(false, "CHNGRCRD"), "Assertion failed: false, file CHNGRCRD");
}

TEST(FloatingPoint, FaultsBecomeMathExceptions) {
  InstallFPHandler();
  // Volatile keeps the compiler from working out the faulty operations in advance, which would
  // leave no flag raised at run time.
  volatile double zero = 0.0;
  // 0/0 is invalid, 1/0 is a divide by zero, and 1e308 * 10 exceeds the largest double, about
  // 1.8e308.
  const struct {
    double (*op)(double);
    int subCode;
  } cases[] = {
      {[](double z) { return z / z; }, MathException::kInvalid},
      {[](double z) { return 1.0 / z; }, MathException::kZeroDivide},
      {[](double z) { return 1e308 * (10.0 + z); }, MathException::kOverflow},
  };
  for (const auto& c : cases) {
    // Processor fault flags stay raised until cleared, so a fault left from before would be mixed
    // with this case.
    ClearFloatingPointFaults();
    volatile double r = c.op(zero);  // masked: no trap, only the flag
    (void)r;
    try {
      ThrowFloatingPointFault();
      ADD_FAILURE() << "no exception for sub-code " << c.subCode;
    } catch (const MathException& e) {
      EXPECT_EQ(e.GetSubCode(), c.subCode);
    }
    EXPECT_NO_THROW(ThrowFloatingPointFault());  // flags were cleared
  }
  EXPECT_THROW(CheckedDivide(1.0, 0.0), MathException);
  // 0.25 has an exact binary form, so plain equality is right here.
  EXPECT_EQ(CheckedDivide(1.0, 4.0), 0.25);
  EXPECT_THROW(CheckFinite(zero / zero), MathException);
  // The 0/0 above raised the invalid flag, which would otherwise stay pending for the next test.
  ClearFloatingPointFaults();
}

TEST(FloatingPoint, WatchReportsOnlyItsOwnFaultsAndKeepsTheCallers) {
  volatile double zero = 0.0;
  ClearFloatingPointFaults();
  volatile double before = 1.0 / zero;  // the caller's own fault, pending
  (void)before;
  {
    // The watch lives in its own block, so it has ended before the next one begins.
    FloatingPointWatch quiet;
    // 2 * 3 is exact and raises no fault of its own.
    volatile double fine = 2.0 * (3.0 + zero);
    (void)fine;
    EXPECT_NO_THROW(quiet.Check());  // the caller's fault is not this computation's
  }
  {
    FloatingPointWatch watch;
    volatile double big = 1e308 * (10.0 + zero);
    (void)big;
    try {
      watch.Check();
      ADD_FAILURE() << "no exception for an overflow";
    } catch (const MathException& e) {
      // Overflow is reported although the older divide by zero came first.
      EXPECT_EQ(e.GetKind(), MathException::kKindOverflow);
    }
  }
  // The caller's divide by zero is still pending after both watches.
  try {
    ThrowFloatingPointFault();
    ADD_FAILURE() << "the caller's fault was lost";
  } catch (const MathException& e) {
    EXPECT_EQ(e.GetKind(), MathException::kKindDivideByZero);
  }
}

TEST(Utilities, FreeDiskSpaceOfTargetDirectory) {
  EXPECT_GT(FreeDiskSpace("/tmp"), 0.0);
  EXPECT_GT(FreeDiskSpace("/tmp/not-yet-written.cam"), 0.0);  // a file not made yet
  // A name whose folder cannot be found gives zero, not an exception.
  EXPECT_EQ(FreeDiskSpace("relative-missing-name"), 0.0);
  EXPECT_DOUBLE_EQ(kDegreesToRadians * 180.0, 3.141592653589793);
}

TEST_F(MessagesTest, ClassLibraryReportsBecomeErrorBoxesAfterStartup) {
  OnStartup();
  VObject plain;
  plain.error("Class VObject is not archivable");
  // Called ahead of the checks because a failing ASSERT leaves the test at once and would skip the
  // shutdown.
  OnShutdown();
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].icon, UiIcon::error);
  EXPECT_EQ(ui.calls[0].caption, "ERROR!");
  EXPECT_EQ(ui.calls[0].text, "Class VObject is not archivable");
}
