/*
 * Checks the start-up window's logos, self-close timer, click-to-hold and painting without waiting
 * six seconds or entering a blocking loop. Expiry is simulated by invoking the timer's timeout
 * signal, and ModalRecorder installs a hook that takes the place of the modal loop for as long as
 * the recorder is in scope. The hook runs inside the first click and notes the splash's state at
 * that moment, which the test compares once the click has returned.
 */
#include "Tarquil/shell/Splash.h"

#include <QImage>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "Tarquil/images/BitMapView.h"
#include "Tarquil/shell/BitmapResource.h"

namespace {

// Stands in for the modal loop: shows the splash as the loop would and records it.
struct ModalRecorder {
  int runs = 0;
  // Starts at -1, and timerDuringRun at true, so a test that expects 1 and false also fails when
  // the hook never ran.
  int heldDuringRun = -1;
  bool timerDuringRun = true;
  KarvinDialog::RunHook previous;
  std::function<void(KarvinDialog&)> during;
  ModalRecorder() {
    // The hook captures this, so the recorder must stay where it is while installed. The hook it
    // displaces is kept for the destructor to put back.
    previous = KarvinDialog::SetRunHook([this](KarvinDialog& dialog) {
      ++runs;
      auto& splash = static_cast<Splash&>(dialog);
      heldDuringRun = splash.IsHeld();
      timerDuringRun = splash.GetTimer() != nullptr;
      dialog.show();
      if (during) during(dialog);
      return dialog.Result();
    });
  }
  ~ModalRecorder() { KarvinDialog::SetRunHook(previous); }
};

TEST(Splash, ShowsLogosAtTheirOwnSizeOverHiddenPlaceholders) {
  Splash splash(nullptr);
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.PanelCount(), 2);
  struct Logo {
    BitMapView* view;
    int placeholder;
    QSize size;
  } logos[] = {{splash.GetProductLogo(), 10, QSize(310, 50)}, {splash.GetCompanyLogo(), 11, QSize(250, 42)}};
  for (const Logo& logo : logos) {
    SCOPED_TRACE(logo.placeholder);
    ASSERT_NE(logo.view, nullptr);
    QWidget* placeholder = splash.Item(logo.placeholder);
    // isVisibleTo ignores whether the splash itself is on screen, so false means the placeholder
    // was hidden in its own right.
    EXPECT_FALSE(placeholder->isVisibleTo(&splash));
    // The placeholder gives only the position; the size comes from the bitmap.
    EXPECT_EQ(logo.view->geometry(), QRect(placeholder->pos(), logo.size));
    ASSERT_NE(logo.view->GetBitmap(), nullptr);
    EXPECT_EQ(logo.view->GetBitmap()->size(), logo.size);
  }
  EXPECT_FALSE(splash.Item(200)->isVisibleTo(&splash));
  EXPECT_FALSE(splash.Item(201)->isVisibleTo(&splash));
}

TEST(Splash, LogosAreDrawnInCode) {
  EXPECT_EQ(LoadBitmapResource("UB_VELMARO").size(), QSize(310, 50));
  EXPECT_EQ(LoadBitmapResource("UB_Company").size(), QSize(250, 42));
}

TEST(Splash, TimerHidesTheSplashAfterSixSeconds) {
  Splash splash(nullptr);
  QTimer* timer = splash.GetTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 6000);
  // What the timer does when it runs out.
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
  EXPECT_FALSE(splash.isVisible());
  EXPECT_EQ(splash.GetTimer(), nullptr);
  EXPECT_EQ(splash.IsHeld(), 0);
}

TEST(Splash, FirstClickHoldsTheSplashModallyUntilTheSecondClick) {
  ModalRecorder modal;
  bool visibleBeforeSecondClick = false;
  modal.during = [&](KarvinDialog& dialog) {
    visibleBeforeSecondClick = dialog.isVisible();
    QTest::mouseClick(&dialog, Qt::LeftButton);  // ends the modal display
  };
  Splash splash(nullptr);
  // The whole modal display happens inside this call: the hook runs the lambda above, whose second
  // click ends the display before this first click returns.
  QTest::mouseClick(&splash, Qt::LeftButton);
  EXPECT_EQ(modal.runs, 1);
  EXPECT_EQ(modal.heldDuringRun, 1);
  EXPECT_FALSE(modal.timerDuringRun);  // the timer can no longer hide it
  EXPECT_TRUE(visibleBeforeSecondClick);
  EXPECT_EQ(splash.Result(), 1);
  EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, RightClickDoesNotHold) {
  ModalRecorder modal;
  Splash splash(nullptr);
  QTest::mouseClick(&splash, Qt::RightButton);
  EXPECT_EQ(modal.runs, 0);
  EXPECT_EQ(splash.IsHeld(), 0);
  EXPECT_NE(splash.GetTimer(), nullptr);
}

TEST(Splash, PaintsGreyPanelsAndThinBorder) {
  Splash splash(nullptr);
  QImage image(splash.size(), QImage::Format_RGB32);
  // No assertion expects red, so a pixel the splash leaves unpainted cannot pass for a painted
  // one.
  image.fill(Qt::red);
  splash.render(&image);
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(image.pixel(splash.width() - 1, splash.height() - 1)), QColor(0, 0, 0));
  QRect outer = *splash.Panel(0);
  EXPECT_EQ(QColor(image.pixel(outer.topLeft())), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(outer.bottomRight())), QColor(255, 255, 255));
}

}  // namespace
