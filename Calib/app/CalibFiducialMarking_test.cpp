// Marking film fiducials in the calibrator's own windows: photographs opened from the
// Photographs dialog, fiducials placed with the mouse while the Fiducial Marking
// dialog names them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Calib/app/CalibDialogs.h"
#include "Calib/app/CalibPhotoWindows.h"
#include "Calib/app/CalibView.h"
#include "Calib/app/OpenPhotographs.h"
#include "Calib/app/PhotoWindows.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/FiducialMarkingDlg.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/ImageView.h"
#include "Tarquil/views/MarkPhotoView.h"
#include "Tarquil/views/ThumbGroup.h"
#include "Tarquil/views/PointManager.h"
#include "platform/ui/RecordingUserInterface.h"
#include "tests/support/CalibViewFixture.h"

namespace {

// A film project of three dark 400 x 300 scans on a camera with fiducials UL, UR, LR,
// LL, the program's windows and dialogs, and the Photographs dialog open.
class CalibFiducialMarkingTest : public calib3::testing::CalibViewFixture {
 protected:
  void SetUp() override {
    Prepare(&MakeCalibPhotoWindows);
    InstallCalibDialogs();
    GetCalibDialogs().cameraInfo = [](QWidget*, Camera** camera) {
      if (!*camera) *camera = new Camera;
      (*camera)->SetCameraType(1);
      (*camera)->SetHasFiducials(1);
      const double at[4][2] = {{-17, 11}, {17, 11}, {17, -11}, {-17, -11}};
      const char* names[4] = {"UL", "UR", "LR", "LL"};
      for (int i = 0; i < 4; ++i) {
        auto* fiducial = new Fiducial;
        fiducial->GetName() = names[i];
        fiducial->SetPosition(Point2DDouble(at[i][0], at[i][1]));
        (*camera)->AddFiducial(fiducial);
      }
      return 1;
    };
    GetCalibDialogs().importPhotographs = [this](QWidget*, Project* project, PointManager*) {
      QImage image(400, 300, QImage::Format_RGB32);
      image.fill(QColor(20, 20, 20));
      for (int i = 0; i < 3; ++i) {
        const std::string file = work.file("scan" + std::to_string(i) + ".bmp");
        image.save(QString::fromStdString(file));
        photos.push_back(calib3::AddCalibrationPhoto(*project, VString(file.c_str())));
      }
    };
    view = std::make_unique<CalibView>();
    view->resize(900, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->createNewCamera();
    view->newCalibrationProject();
    ASSERT_NE(view->GetProject(), nullptr);
    ASSERT_EQ(photos.size(), 3u);
    photographs = Find<OpenPhotographs>();
    ASSERT_NE(photographs, nullptr);
    view->markFiducialsMode();
    fiducials = Find<FiducialMarkingDlg>();
    ASSERT_NE(fiducials, nullptr);
  }

  // The view's dialog of that class (they carry no meta-object of their own).
  template <class T>
  T* Find() {
    for (QWidget* w : view->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(w)) return found;
    return nullptr;
  }
  // Opens photograph i with a double click on its thumbnail.
  MarkPhotoView* Open(int i) {
    ImageButton* thumb = photographs->GetThumbGroup()->GetThumbnails().at(i);
    QTest::mouseDClick(thumb, Qt::LeftButton);
    QCoreApplication::processEvents();
    QMdiSubWindow* window = view->GetActiveMdiView();
    if (!window) return nullptr;
    // Closing the window before leaves fiducial marking: the user takes it up again.
    if (!view->GetFiducialDialog()) view->markFiducialsMode();
    fiducials = Find<FiducialMarkingDlg>();
    return MarkPhotoView::FromMarkingWindow(view->GetPhotoWindows()->Find(window));
  }
  // A click at image point (x, y) of the view's fit-to-window display.
  static void Click(MarkPhotoView* marking, double x, double y) {
    Point2DDouble window(x, y);
    marking->GetImageView()->LogicalToWindow(window);
    const QPoint at = marking->GetImageView()->mapTo(marking, QPoint(int(window.x()), int(window.y())));
    QTest::mouseClick(marking, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }
  // The fiducial names of the photograph's marks, in the order they were placed.
  static std::vector<std::string> Names(Photograph* photo) {
    std::vector<std::string> names;
    ChangableCollection* marks = photo->GetFiducialMarks();
    for (int i = 0; marks && i < marks->count(); ++i) {
      Fiducial* fiducial = static_cast<FiducialPoint*>(marks->idAt(i))->GetFiducial();
      names.push_back(fiducial ? fiducial->GetName().str() : "-");
    }
    return names;
  }
  std::string Shown() { return fiducials->findChild<QComboBox*>("id10")->currentText().left(2).toStdString(); }

  std::vector<Photograph*> photos;
  OpenPhotographs* photographs = nullptr;
  FiducialMarkingDlg* fiducials = nullptr;
};

const double kCorners[4][2] = {{30, 30}, {370, 30}, {370, 270}, {30, 270}};

// The user opens each scan, then clicks its four corners while the dialog names them.
TEST_F(CalibFiducialMarkingTest, EachClickMarksTheFiducialTheDialogShowed) {
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    MarkPhotoView* marking = Open(p);
    ASSERT_NE(marking, nullptr);
    std::vector<std::string> shown;
    for (const auto& corner : kCorners) {
      shown.push_back(Shown());
      Click(marking, corner[0], corner[1]);
    }
    EXPECT_EQ(Names(photos[p]), shown);
    EXPECT_EQ(shown, (std::vector<std::string>{"UL", "UR", "LR", "LL"}));
  }
}

// A click on a window the user switched to is still taken only for focus, and moves
// nothing in the dialog.
TEST_F(CalibFiducialMarkingTest, TheClickThatActivatesAWindowMarksNothing) {
  MarkPhotoView* marking = Open(0);
  ASSERT_NE(marking, nullptr);
  marking->Activated();
  Click(marking, 30, 30);
  EXPECT_EQ(photos[0]->GetNumberOfFiducialMarks(), 0);
  EXPECT_EQ(Shown(), "UL");
  Click(marking, 30, 30);
  EXPECT_EQ(Names(photos[0]), (std::vector<std::string>{"UL"}));
  EXPECT_EQ(Shown(), "UR");
}

// The right button ends the marking action without a mark: the next click still marks
// the fiducial shown.
TEST_F(CalibFiducialMarkingTest, ARightClickLeavesTheFiducialShown) {
  MarkPhotoView* marking = Open(0);
  ASSERT_NE(marking, nullptr);
  Click(marking, 30, 30);
  ASSERT_EQ(Shown(), "UR");
  QTest::mouseClick(marking, Qt::RightButton, Qt::NoModifier, marking->rect().center());
  QCoreApplication::processEvents();
  EXPECT_EQ(Shown(), "UR");
  Click(marking, 370, 30);
  EXPECT_EQ(Names(photos[0]), (std::vector<std::string>{"UL", "UR"}));
}

}  // namespace
