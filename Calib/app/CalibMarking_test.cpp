// Marking control points in the calibrator's own photograph windows, driven through
// the mouse.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMdiSubWindow>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <fstream>
#include <memory>
#include <string>

#include "Calib/app/CalibDialogs.h"
#include "Calib/app/CalibPhotoWindows.h"
#include "Calib/app/CalibView.h"
#include "Calib/app/OpenPhotographs.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/ThumbGroup.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Calib/app/PhotoWindows.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/Preferences.h"
#include "Calib/detect/GreyImage.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/StatusBar.h"
#include "Tarquil/shell/UIManager.h"
#include "Tarquil/shell/StateUIManager.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/MarkingWindow.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/MarkedPointStatusBar.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/CalibViewFixture.h"
#include "tests/support/FilmScanRenderer.h"
#include "tests/support/RenderedScenes.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/TempDir.h"

namespace {

// The program's main view with its own photograph windows, a project on a new camera
// and one 400 x 300 photograph open.
class CalibMarkingTest : public calib3::testing::CalibViewFixture {
 protected:
  void SetUp() override {
    Prepare(&MakeCalibPhotoWindows);
    GetCalibDialogs().cameraInfo = [](QWidget*, Camera** camera) {
      if (!*camera) *camera = new Camera;
      return 1;
    };
    GetCalibDialogs().importPhotographs = [](QWidget*, Project*, PointManager*) {};
    view = std::make_unique<CalibView>();
    view->resize(900, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->createNewCamera();
    view->newCalibrationProject();
    ASSERT_NE(view->GetProject(), nullptr);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const std::string file = work.file("grid.bmp");
    ASSERT_TRUE(image.save(QString::fromStdString(file)));
    photo = calib3::AddCalibrationPhoto(*view->GetProject(), VString(file.c_str()));
    view->openPhotoView(photo);
    QMdiSubWindow* window = view->GetActiveMdiView();
    ASSERT_NE(window, nullptr);
    marking = MarkPhotoView::FromMarkingWindow(view->GetPhotoWindows()->Find(window));
    ASSERT_NE(marking, nullptr);
    QCoreApplication::processEvents();
  }

  // A click at a window point of the image.
  void Click(int x, int y) {
    const QPoint at = marking->GetImageView()->mapTo(marking, QPoint(x, y));
    QTest::mouseClick(marking, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }
  StatusBar* Bar() { return view->GetUIManager()->GetUIManager()->GetStatusBar(); }
  ChangableCollection* Marks() { return photo->GetMarkedPoints(); }
  MarkedPoint* MarkOf(long id) {
    for (int i = 0; i < Marks()->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(Marks()->idAt(i));
      if (mark->GetObjectPoint() && mark->GetObjectPoint()->GetId() == id) return mark;
    }
    return nullptr;
  }

  Photograph* photo = nullptr;
  MarkPhotoView* marking = nullptr;
};

// The photograph opened from the Photographs dialog takes the focus: the next click and
// key go to it, not to the dialog. Nor does the dialog stay above the photograph: it is
// an ordinary window, not one the window system keeps over the main window (a dialog
// of it, or a window on top), also when it is shown again.
TEST_F(CalibMarkingTest, APhotographOpenedFromThePhotographsDialogTakesTheFocus) {
  InstallCalibDialogs();
  const std::string second = work.file("second.bmp");
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  ASSERT_TRUE(image.save(QString::fromStdString(second)));
  Photograph* other = calib3::AddCalibrationPhoto(*view->GetProject(), VString(second.c_str()));
  view->openPhotographsDialog();
  auto* dialog = view->findChild<OpenPhotographs*>();
  ASSERT_NE(dialog, nullptr);
  dialog->activateWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), dialog);
  ImageButton* thumb = nullptr;
  for (ImageButton* b : dialog->GetThumbGroup()->GetThumbnails())
    if (b->GetFileName().str() == second) thumb = b;
  ASSERT_NE(thumb, nullptr);
  QTest::mouseClick(thumb, Qt::LeftButton);
  QTest::mouseClick(dialog->Control<QPushButton>(101), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), view.get());
  QMdiSubWindow* window = view->GetActiveMdiView();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(view->GetPhotoWindows()->Find(window)->GetPhotograph(), other);
  EXPECT_EQ(QApplication::activeWindow(), view.get());
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()));
  for (const char* moment : {"opened", "shown again"}) {
    SCOPED_TRACE(moment);
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->type(), Qt::Window);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(dialog->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QTest::mouseClick(dialog->Control<QPushButton>(102), Qt::LeftButton);  // Close
    ASSERT_FALSE(dialog->isVisible());
    view->openPhotographsDialog();
    ASSERT_TRUE(dialog->isVisible());
  }
  // Asked for again while it is open behind the main window, it comes forward.
  view->activateWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), view.get());
  view->openPhotographsDialog();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), dialog);
}

// A control mark is drawn with its number: its label's box right and below the mark is
// filled, where the photograph (grey) showed before.
TEST_F(CalibMarkingTest, AControlMarkIsDrawnWithItsNumber) {
  ImageView* image = marking->GetImageView();
  const QPoint below(103, 92);  // under the mark's symbol, inside its label
  const QRgb grey = image->grab().toImage().pixel(below);
  view->markPoint1Mode();
  Click(100, 80);
  ASSERT_NE(MarkOf(1), nullptr);
  image->repaint();
  EXPECT_NE(image->grab().toImage().pixel(below), grey);
}

// The main window and a photograph window carry the program's own icon, not Qt's.
TEST_F(CalibMarkingTest, TheWindowsCarryTheProgramsIcon) {
  const QImage own(QStringLiteral(":/bitmaps/UI_CC.png"));
  ASSERT_EQ(own.size(), QSize(256, 256));
  const QIcon icon = view->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(QSize(256, 256)).toImage(), QPixmap::fromImage(own).toImage());
  QMdiSubWindow* window = view->GetActiveMdiView();
  EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey());
  EXPECT_EQ(marking->windowIcon().cacheKey(), icon.cacheKey());
}

// The status bar forgets a deleted mark: once the deletion is committed, resizing the
// main window must not rebuild the line of a mark that is gone.
TEST_F(CalibMarkingTest, ADeletedMarkLeavesTheStatusBar) {
  view->markPoint1Mode();
  Click(100, 80);
  ASSERT_NE(MarkOf(1), nullptr);
  view->selectItemsMode();
  Click(100, 80);
  auto* status = dynamic_cast<MarkedPointStatusBar*>(Bar()->CurrentContents());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetMarkedPoint(), MarkOf(1));

  view->deleteSelection();
  EXPECT_EQ(Marks()->count(), 0);
  EXPECT_EQ(Bar()->CurrentContents(), nullptr);
  view->cameraInfo();  // commits the removal: the mark is deleted
  view->resize(800, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(Bar()->CurrentContents(), nullptr);
}

// With Mark Point 2 chosen, a click near control point 1's mark places point 2 where
// clicked: the two control points are never joined.
TEST_F(CalibMarkingTest, AClickNearAnotherControlPointsMarkPlacesTheSlotsPoint) {
  view->markPoint1Mode();
  Click(100, 80);
  MarkedPoint* first = MarkOf(1);
  ASSERT_NE(first, nullptr);
  view->markPoint2Mode();
  Click(103, 82);
  ASSERT_EQ(Marks()->count(), 2);
  EXPECT_EQ(first->GetObjectPoint()->GetId(), 1);
  MarkedPoint* second = MarkOf(2);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  Point2DDouble expected(103, 82);
  marking->GetImageView()->WindowToLogical(Point2DDouble(103, 82), expected);
  EXPECT_DOUBLE_EQ(second->GetPosition().x().Value(), expected.x());
  EXPECT_DOUBLE_EQ(second->GetPosition().y().Value(), expected.y());
  for (const auto& call : recording.calls) ADD_FAILURE() << call.caption << ": " << call.text;
}

}  // namespace

// A fiducial clicked a little off its cross is marked where the cross is, with the
// measurement's precision; a click on plain film keeps its place and says so.
TEST_F(CalibMarkingTest, AFiducialClickIsMeasuredOnThePhotograph) {
  using namespace calib3::test;
  RenderOptions o = PhotographOptions(3, 2);
  const FilmScan scan = RenderFilmScan(FilmCamera35(), FilmStations(3)[0], RenderGrid(), ScannerPlacement(2, 50),
                                       FilmFiducialKind::Cross, o);
  const GreyImage grey = scan.photo.ToGrey();
  QImage crop(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) crop.setPixel(x, y, qRgb(grey.At(x, y), grey.At(x, y), grey.At(x, y)));
  const std::string file = work.file("scan.bmp");
  ASSERT_TRUE(crop.save(QString::fromStdString(file)));
  Camera* camera = photo->GetCamera();
  ASSERT_NE(camera, nullptr);
  camera->SetHasFiducials(1);
  auto* fiducial = new Fiducial;
  fiducial->GetName() = "UpperLeft";
  camera->AddFiducial(fiducial);
  Photograph* film = calib3::AddCalibrationPhoto(*view->GetProject(), VString(file.c_str()));
  view->openPhotoView(film);
  marking = MarkPhotoView::FromMarkingWindow(view->GetPhotoWindows()->Find(view->GetActiveMdiView()));
  ASSERT_NE(marking, nullptr);
  QCoreApplication::processEvents();
  view->GetPointManager()->SetCurrentFiducial(fiducial);

  const auto truth = scan.fiducials[0];
  ASSERT_LT(truth[0], 380);
  ASSERT_LT(truth[1], 280);
  // The photograph just opened has the focus: its first click marks.
  Click(static_cast<int>(truth[0] + 1.5), static_cast<int>(truth[1] - 1));
  ASSERT_EQ(film->GetNumberOfFiducialMarks(), 1);
  const Point2DRandom measured = static_cast<FiducialPoint*>(film->GetFiducialMarks()->idAt(0))->GetPosition();
  EXPECT_NEAR(measured.x().GetValue(), truth[0], 0.05);
  EXPECT_NEAR(measured.y().GetValue(), truth[1], 0.05);
  EXPECT_GT(measured.x().standardDeviation(), 0);
  EXPECT_LT(measured.x().standardDeviation(), 0.1);
  EXPECT_EQ(recording.MessageTexts().size(), 0u);

  Click(300, 40);  // dark film, nothing to measure
  ASSERT_EQ(film->GetNumberOfFiducialMarks(), 2);
  const Point2DRandom kept = static_cast<FiducialPoint*>(film->GetFiducialMarks()->idAt(1))->GetPosition();
  EXPECT_NEAR(kept.x().GetValue(), 300, 1);
  EXPECT_NEAR(kept.y().GetValue(), 40, 1);
  ASSERT_EQ(recording.MessageTexts().size(), 1u);
  // The message names the fiducial of the kept click (the dialog moved on after the first).
  const Fiducial* next = static_cast<FiducialPoint*>(film->GetFiducialMarks()->idAt(1))->GetFiducial();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(recording.MessageTexts()[0].find(next->GetName().str()), std::string::npos) << recording.MessageTexts()[0];
}
