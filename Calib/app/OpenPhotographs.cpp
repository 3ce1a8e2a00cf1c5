/*
 * Keeps a window of photograph thumbnails in step with the marking of a project. SetProject lets
 * the base class build the thumbnails, then installs the selection callback and chooses the first
 * photograph. The watcher is attached to the mark collections and to single marks, and
 * PhotographsChanged moves those attachments as elements come and go before recomputing the
 * displayed values. The chosen photograph is held as a plain pointer, so it is cleared when that
 * photograph is removed or the project changes. Opening goes through the opener callback under the
 * busy flag.
 */
#include "Calib/app/OpenPhotographs.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include <QLabel>
#include <QWindow>

#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/FiducialFit.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/FiducialFitLabel.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/ThumbGroup.h"

// Made only by the main view, with its project: no factory.
VCLASS_DEFINE_ABSTRACT(OpenPhotographs, PhotoSelector)

namespace {
constexpr int kOpenPhoto = 101;
constexpr int kClose = 102;
constexpr int kHelp = 103;
constexpr int kFirstPanel = 202;
constexpr int kControlCount = 10;
constexpr int kFiducialCount = 11;
constexpr int kWillBeUsed = 12;
constexpr int kGoodCount = 13;
constexpr int kSuitable = 14;
constexpr int kFiducialFit = 15;
constexpr int kMaxControlMarks = 4;

// The control points 1 to 4 (the points of those ids) marked on the photograph.
// Counting all its marks would keep showing 4 after a control mark is deleted from a
// photograph that also marks grid points.
int ControlMarkCount(Project* project, Photograph* photo) {
  if (!project) return 0;
  int marked = 0;
  // Each id adds at most one, so the result stays between 0 and 4 and callers can test for
  // equality with the maximum. With points 1, 2 and 4 marked but not 3, it is 3.
  for (int n = 1; n <= kMaxControlMarks; ++n)
    if (ObjectPoint* point = calib3::FindControlPoint(*project, n); point && point->FindMarkedPoint(photo)) ++marked;
  return marked;
}

constexpr int kStringNotApplicable = 439;
constexpr int kStringNo = 450;
constexpr int kStringYes = 451;
constexpr int kStringNoFiducialFit = 4672;
constexpr int kStringYesButMisfit = 4673;
constexpr int kHelpKeyword = 480;  // "Open Photograph dialog"
}  // namespace

OpenPhotographs::OpenPhotographs(Project* project, QWidget* view) : PhotoSelector(view, 0) {
  OnClicked(kOpenPhoto, [this] {
    OpenSelected();
    return 1;
  });
  OnClicked(kClose, [this] { return onCloseRequest(); });
  OnClicked(kHelp, [this] {
    ShowHelpKeyword(kHelpKeyword);
    return 1;
  });
  ApplyBackground();
  // The panels and the label alignment are set before SetProject, which already writes into the
  // labels.
  MakePanels(kFirstPanel, 2);
  Control<QLabel>(kFiducialFit)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetProject(project);
  // An ordinary window, not a dialog of the main window: the window system would keep
  // it above the photographs it opens, where the next click meant for one lands.
  setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
  // Changing window flags hides a widget in Qt, so show comes after it. The native window handle
  // is also only dependable once the window is shown, which is why the transient parent is cleared
  // last.
  show();
  if (QWindow* handle = windowHandle()) handle->setTransientParent(nullptr);
}

void OpenPhotographs::ShowAgain() {
  show();
  raise();
  activateWindow();
}

void OpenPhotographs::SetProject(Project* newProject) {
  // Cleared before the base switches projects, so nothing run on the way can show values from a
  // photograph of the old project.
  selectedPhotograph = nullptr;
  PhotoSelector::SetProject(newProject);
  if (thumbGroup) {
    thumbGroup->SetSelectionCallback([this](ImageButton* b) {
      Guarded([&] {
        ThumbnailSelected(b);
        return 1;
      });
    });
    thumbGroup->SelectIndex(0);
    // The values are filled directly from the highlighted button, without going through
    // ThumbnailSelected, so choosing the first photograph does not count as a press.
    if (ImageButton* first = thumbGroup->GetFirstSelected()) SelectByName(first->GetFileName().str());
  }
  UpdateTotals();
}

OpenPhotographs::~OpenPhotographs() = default;

// Attaches to, or detaches from, both mark collections of a photograph and each ordinary mark now
// in it. Calls must pair up: marks added later are attached one by one in PhotographsChanged.
void OpenPhotographs::WatchMarks(Photograph* photo, bool attach) {
  for (ChangableCollection* marks : {photo->GetMarkedPoints(), photo->GetFiducialMarks()}) {
    if (!marks) continue;
    if (attach)
      watcher->AttachTo(marks->GetRegistration());
    else
      watcher->DetachFrom(marks->GetRegistration());
  }
  for (int i = 0; i < photo->GetMarkedPoints()->count(); ++i)
    WatchMark(static_cast<PhotoPoint*>(photo->GetMarkedPoints()->idAt(i)), attach);
}

void OpenPhotographs::WatchMark(PhotoPoint* mark, bool attach) {
  // A mark joins its photograph before its object point: the control counts change
  // when it names the point.
  if (attach)
    watcher->AttachTo(*mark->GetRegistration());
  else
    watcher->DetachFrom(*mark->GetRegistration());
}

// The base watches the collection itself; this adds the marks of photographs already present, for
// which no added notice will arrive.
void OpenPhotographs::WatchPhotoCollection() {
  PhotoSelector::WatchPhotoCollection();
  ChangableCollection* photos = photoCollection->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) WatchMarks(static_cast<Photograph*>(photos->idAt(i)), true);
}

int OpenPhotographs::PhotographsChanged(VObject* sender, RegisteredChange* hint) {
  PhotoSelector::PhotographsChanged(sender, hint);
  // Only collection changes alter what is watched. Other hints, or none, such as a mark's own
  // change, go straight to recomputing the values.
  if (hint && hint->isA(CollectionRegChngCls)) {
    auto* change = static_cast<CollectionRegChng*>(hint);
    VObject* element = change->GetElement();
    if (element && element->isA(PhotographCls)) {
      auto* photo = static_cast<Photograph*>(element);
      if (change->GetKind() == CollectionRegChng::kAdded) {
        WatchMarks(photo, true);
      } else if (change->GetKind() == CollectionRegChng::kRemoved) {
        WatchMarks(photo, false);
        // The pointer must be dropped before ShowPhotographValues below, which would otherwise
        // read the removed photograph.
        if (selectedPhotograph == photo) selectedPhotograph = nullptr;
      }
    } else if (auto* mark = dynamic_cast<MarkedPoint*>(element)) {
      WatchMark(mark, change->GetKind() == CollectionRegChng::kAdded);
    }
  }
  ShowPhotographValues();
  UpdateTotals();
  return 1;
}

// Compares the whole stored file name and returns the first match, or null. Two photographs with
// the same name cannot be told apart here.
Photograph* OpenPhotographs::FindByName(const std::string& name) const {
  if (!photoCollection) return nullptr;
  ChangableCollection* photos = photoCollection->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (photo->GetFileName().str() == name) return photo;
  }
  return nullptr;
}

void OpenPhotographs::OpenSelected() {
  // A second request arriving while the opener is still running is dropped, not queued.
  if (busy) return;
  busy = 1;
  try {
    // Opening follows the highlighted thumbnail, not selectedPhotograph. No highlight, no match or
    // no opener means nothing is opened.
    ImageButton* chosen = thumbGroup ? thumbGroup->GetFirstSelected() : nullptr;
    Photograph* photo = chosen ? FindByName(chosen->GetFileName().str()) : nullptr;
    if (photo && opener) {
      opener(photo);
      // The opened photograph takes the focus: the next click and key are for it.
      if (QWidget* owner = parentWidget()) {
        owner->window()->raise();
        owner->window()->activateWindow();
      }
    }
  } catch (const std::bad_alloc&) {
    // Low memory is reported to the user, while an Exception just ends the opening. Both paths
    // continue to the line that clears busy, so a later request is accepted.
    ReportLowMemory();
  } catch (const Exception&) {
  }
  busy = 0;
}

void OpenPhotographs::ThumbnailSelected(ImageButton* button) {
  if (!button) return;
  // The choice is updated before the base handles the press, so the values already belong to this
  // photograph if the press opens it.
  SelectByName(button->GetFileName().str());
  ThumbnailPressed(button);
}

void OpenPhotographs::SelectByName(const std::string& name) {
  if (Photograph* photo = FindByName(name)) selectedPhotograph = photo;
  ShowPhotographValues();
}

void OpenPhotographs::ShowPhotographValues() {
  // With nothing chosen, the title and fields keep their last text.
  if (!selectedPhotograph) return;
  // The title names the selected photograph's file.
  const std::string file = std::filesystem::path(selectedPhotograph->GetFileName().str()).filename().string();
  setWindowTitle(QString::fromStdString(file.empty() ? std::string("Photographs") : "Photographs: " + file));
  const int marks = ControlMarkCount(project, selectedPhotograph);
  Control<QLabel>(kControlCount)->setText(QString::number(marks));
  Camera* camera = project ? project->GetCamera() : nullptr;
  const std::string fiducials = camera && camera->HasFiducials()
                                    ? FormatText("%d", selectedPhotograph->GetNumberOfFiducialMarks())
                                    : LoadText(kStringNotApplicable);
  Control<QLabel>(kFiducialCount)->setText(QString::fromStdString(fiducials));
  // On film the fiducial fit decides too: without one Calibrate cannot use the
  // photograph, and a mark that does not fit the others is warned of before it runs.
  const bool film = camera && camera->HasFiducials();
  const FiducialFit fit = film ? FitFiducialMarks(*selectedPhotograph) : FiducialFit{};
  // "No" is the starting answer and stays unless all four control points are marked and the later
  // checks pass. With three marks the fit is not consulted for this field. With four on film, a
  // missing fit gets its own text, and an outlier index of 2 puts the name of residuals[2] into
  // the warning.
  std::string used = LoadText(kStringNo);
  if (marks == kMaxControlMarks) {
    if (film && fit.kind == FiducialFit::none)
      used = LoadText(kStringNoFiducialFit);
    else if (selectedPhotograph->CanConvertToPhoto())
      used = film && fit.outlier >= 0
                 ? FormatTextId(kStringYesButMisfit, fit.residuals[fit.outlier].name.c_str())
                 : LoadText(kStringYes);
  }
  Control<QLabel>(kWillBeUsed)->setText(QString::fromStdString(used));
  // A null fit tells the label that the camera has no fiducials, as opposed to a fit that found
  // nothing.
  ShowFiducialFit(Control<QLabel>(kFiducialFit), film ? &fit : nullptr);
}

void OpenPhotographs::UpdateTotals() {
  if (!photoCollection) return;
  Camera* camera = project ? project->GetCamera() : nullptr;
  const bool fiducials = camera && camera->HasFiducials();
  int good = 0;
  ChangableCollection* photos = photoCollection->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    // A photograph counts as good with all four control points marked and, if the camera has
    // fiducials, at least one fiducial mark. Four control marks and no fiducial mark count without
    // fiducials but not with them.
    if (ControlMarkCount(project, photo) == kMaxControlMarks && (!fiducials || photo->GetNumberOfFiducialMarks() >= 1))
      ++good;
  }
  Control<QLabel>(kGoodCount)->setText(QString::number(good));
  // Reaching the minimum exactly is enough.
  const bool enough = good >= calib3::MinimumCalibrationImages();
  Control<QLabel>(kSuitable)->setText(QString::fromStdString(LoadText(enough ? kStringYes : kStringNo)));
}

// Gives an empty string when the id has no label.
std::string OpenPhotographs::FieldText(int id) const {
  auto* label = Control<QLabel>(id);
  return label ? label->text().toStdString() : std::string();
}
