/*
 * Lets the user move photographs between a directory pane and a project pane, and changes the
 * project only on OK. Each pane has two halves, a PhotoList of the dialog's own Photograph objects
 * and a ThumbGroup of buttons, matched by file name; a move has to change both. Apply compares the
 * project pane's list with the project's collection: names missing from the list leave the
 * project, names missing from the collection enter it. Removals come before additions, and the
 * features that depend on a photograph's marks go before the photograph itself.
 */
#include "Tarquil/shell/ChoosePhotos.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>

#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/UserInterface.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/images/Image.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/ChooseResolution.h"
#include "Tarquil/shell/ExtFileSelector.h"
#include "Tarquil/shell/ShortPathString.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/PointManager.h"
#include "Tarquil/views/ThumbGroup.h"

VCLASS_DEFINE(ChoosePhotos, KarvinDialog)

namespace {
constexpr int kDirectoryPane = 10;
constexpr int kProjectPane = 11;
constexpr int kAdd = 100;
constexpr int kRemove = 101;
constexpr int kChangeDirectory = 102;
constexpr int kOk = 103;
constexpr int kCancel = 104;
constexpr int kHelp = 105;
constexpr int kDirectoryName = 3;
constexpr int kProjectName = 4;
constexpr int kDirectoryText = 5;
constexpr int kNoImagesNote = 6;

constexpr int kStringLoadingChips = 357;
constexpr int kStringFindSource = 325;
constexpr int kStringRemoveMarked = 605;
constexpr int kStringFilmCameraCopied = 618;
constexpr int kStringScalePoint = 356;
constexpr int kStringNoImagesHere = 4220;
constexpr int kHelpKeyword = 622;  // "Photograph Import Dialog"

using Kind = DialogItem::Kind;

const DialogTemplateRegistrar choosePhotosTemplate({"ChoosePhotos", "Photo Import", 336, 162, {
    {Kind::staticText, 1, 7, 4, 36, 8, "Photos in"},
    {Kind::staticText, 5, 43, 4, 140, 8, "c:\\photos"},
    {Kind::staticText, 2, 189, 4, 140, 8, "Photos in project"},
    {Kind::blackFrame, 10, 7, 14, 140, 110},
    {Kind::blackFrame, 11, 189, 14, 140, 110},
    {Kind::staticText, kNoImagesNote, 15, 40, 124, 56, "", DialogItem::kCentre},
    {Kind::pushButton, 100, 153, 45, 30, 14, ">>"},
    {Kind::pushButton, 101, 153, 65, 30, 14, "<<"},
    {Kind::staticText, 3, 7, 127, 140, 8},
    {Kind::staticText, 4, 189, 127, 140, 8},
    {Kind::pushButton, 102, 7, 141, 76, 14, "Change directory..."},
    {Kind::defaultPushButton, 103, 189, 141, 40, 14, "OK"},
    {Kind::pushButton, 104, 239, 141, 40, 14, "Cancel"},
    {Kind::pushButton, 105, 289, 141, 40, 14, "Help"},
}});

// With the error code overload, a path that cannot be examined counts as missing instead of
// throwing.
bool FileExists(const std::string& name) {
  std::error_code error;
  return !name.empty() && std::filesystem::is_regular_file(name, error);
}

std::string Shortened(const std::string& path) {
  VString out;
  ShortPathString(path.c_str()).Shorten(out, ChoosePhotos::kPathChars);
  return out.str();
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // non-ASCII byte in a file name can give.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives an empty text when the current directory cannot be determined, for example because it was
// deleted; ListImageFiles and OnChangeDirectory test for that.
std::string CurrentDirectory() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string() : here.string();
}

// Fiducial marks count like the others, so a photograph with nothing but fiducials measured still
// makes Apply ask before removing it.
int CountMarks(Photograph* photo) {
  int n = photo->GetMarkedPoints()->count() + photo->GetEpipolarMarks()->count() +
          photo->GetSurfaceMarks()->count();
  return n + photo->GetNumberOfFiducialMarks();
}
}  // namespace

ChoosePhotos::ChoosePhotos() = default;

ChoosePhotos::ChoosePhotos(QWidget* parent, Project* project, PointManager* pointManager)
    : KarvinDialog("ChoosePhotos", parent), pointManager(pointManager), project(project) {
  // These pointers have to be set before BuildPanes runs, because its directory scan already
  // writes to directoryText and noImagesNote.
  addButton = Control<QPushButton>(kAdd);
  removeButton = Control<QPushButton>(kRemove);
  directoryName = Control<QLabel>(kDirectoryName);
  projectName = Control<QLabel>(kProjectName);
  directoryText = Control<QLabel>(kDirectoryText);
  noImagesNote = Control<QLabel>(kNoImagesNote);
  noImagesNote->hide();
  OnClicked(kAdd, [this] { return OnAddToProject(); });
  OnClicked(kRemove, [this] { return OnRemoveFromProject(); });
  OnClicked(kChangeDirectory, [this] { return OnChangeDirectory(); });
  OnClicked(kOk, [this] { return OnOk(); });
  OnClicked(kCancel, [this] { return onCloseRequest(); });
  OnClicked(kHelp, [this] { return OnHelp(); });
  addButton->setEnabled(false);
  removeButton->setEnabled(false);
  ApplyBackground();
  noImagesNote->setAutoFillBackground(false);  // on the pane's own background
  // A failure is remembered rather than passed on, so the caller still gets a constructed dialog,
  // and Execute returns 0 without running it.
  try {
    BuildPanes();
  } catch (const std::bad_alloc&) {
    buildFailed = 1;
  } catch (const Exception&) {
    buildFailed = 1;
  }
}

// The groups are deleted here, ahead of the base class's own clearing of children, so they do not
// outlive the members their callbacks reach through this. A Qt child that is deleted leaves its
// parent's list, so it is not deleted twice. After a failed build the pointers may be null, which
// delete accepts.
ChoosePhotos::~ChoosePhotos() {
  delete directoryGroup;
  delete projectGroup;
  resolutionDialog.reset();
}

int ChoosePhotos::Execute() {
  if (buildFailed) return 0;
  try {
    Run();
  } catch (const std::bad_alloc&) {
  } catch (const Exception&) {
  }
  // The result comes from cancelled and not from Run: it starts as 1 and only OnOk clears it, so
  // an exception before that reads as a cancel.
  return cancelled ? 0 : 1;
}

std::vector<std::string> ChoosePhotos::DirectoryNames() const {
  std::vector<std::string> names;
  for (const auto& p : directoryPhotos) names.push_back(p->GetFileName().str());
  return names;
}

std::vector<std::string> ChoosePhotos::ProjectNames() const {
  std::vector<std::string> names;
  for (const auto& p : projectPhotos) names.push_back(p->GetFileName().str());
  return names;
}

ChoosePhotos::PhotoList::iterator ChoosePhotos::Find(PhotoList& list, const std::string& fileName) {
  return std::find_if(list.begin(), list.end(),
                      [&](const std::unique_ptr<Photograph>& p) { return p->GetFileName().str() == fileName; });
}

// Asks the project's live collection, not projectPhotos, so the answer changes while Apply adds
// photographs: a second pane entry with the same name would be passed over.
int ChoosePhotos::ProjectHolds(const std::string& fileName) const {
  ChangableCollection* photos = project->GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i)
    if (static_cast<Photograph*>(photos->idAt(i))->GetFileName().str() == fileName) return 1;
  return 0;
}

// Panes -------------------------------------------------------------------------------------

void ChoosePhotos::BuildPanes() {
  // The groups are made once; a further call would only refill them.
  if (!directoryGroup) {
    int x, y, w, h;
    MeasurePlaceholder(kDirectoryPane, x, y, w, h);
    directoryGroup = new ThumbGroup(QRect(x, y, w, h), this);
    directoryGroup->SetSelectionCallback([this](ImageButton* b) { DirectorySelectionChanged(b); });
    directoryGroup->SetMultiSelect(1);
    MeasurePlaceholder(kProjectPane, x, y, w, h);
    projectGroup = new ThumbGroup(QRect(x, y, w, h), this);
    projectGroup->SetSelectionCallback([this](ImageButton* b) { ProjectSelectionChanged(b); });
    projectGroup->SetMultiSelect(1);
  }
  // The project's list comes first, because ScanDirectory leaves out the files it finds there.
  CollectProjectPhotographs();
  FillThumbGroup(projectPhotos, projectGroup);
  ScanDirectory();
  FillThumbGroup(directoryPhotos, directoryGroup);
}

void ChoosePhotos::CollectProjectPhotographs() {
  CALIB3_ASSERT_TEXT(project && project->GetPhotoCollection(), "project && project->GetPhotoCollection()");
  projectPhotos.clear();
  ChangableCollection* photos = project->GetPhotoCollection()->GetPhotographs();
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    // The pane gets a stand-alone copy with just the name and number, so it can be dropped or
    // moved without touching the project's photograph. Apply finds the original again by name.
    auto copy = std::make_unique<Photograph>(photo->GetFileName());
    copy->SetNumber(photo->GetNumber());
    projectPhotos.push_back(std::move(copy));
  }
}

std::vector<std::string> ChoosePhotos::ListImageFiles() {
  // Extensions of the image file patterns ("*.tga" -> ".tga"); a file matches in
  // any letter case.
  std::vector<std::string> extensions;
  VOrdCollect patterns;
  Image().SupportedImagePatterns(patterns);
  for (int i = 0; i < patterns.count(); ++i) extensions.push_back(static_cast<VString*>(patterns.idAt(i))->str().substr(1));
  patterns.deleteAll();

  const std::string here = CurrentDirectory();
  std::vector<std::string> names;
  std::error_code error;
  // Opening and stepping both report through error: a directory that cannot be read gives no
  // names, and a failure part way keeps those already found.
  for (std::filesystem::directory_iterator it(here.empty() ? "." : here, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    // A directory is passed over even when its name ends like an image file.
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    const std::string extension = Lower(it->path().extension().string());
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) names.push_back(name);
  }
  // The sort is by bytes, so capitals come first: B.tga stands before a.tga. The path is added
  // afterwards because photographs are matched by their whole name and must still be found once
  // another directory is current.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = (std::filesystem::path(here) / name).string();
  return names;
}

void ChoosePhotos::ScanDirectory() {
  directoryPhotos.clear();
  const std::vector<std::string> files = ListImageFiles();
  // The note depends on the files found, not on those left to show: when all of them are already
  // in the project, the pane is empty without a note.
  ShowNoImagesNote(files.empty());
  for (const std::string& file : files) {
    if (Find(projectPhotos, file) != projectPhotos.end()) continue;
    directoryPhotos.push_back(std::make_unique<Photograph>(VString(file.c_str())));
  }
  if (directoryText) directoryText->setText(QString::fromStdString(Shortened(CurrentDirectory())));
}

void ChoosePhotos::ShowNoImagesNote(bool show) {
  if (!noImagesNote) return;
  if (!show) {
    noImagesNote->hide();
    return;
  }
  std::string kinds;
  VOrdCollect patterns;
  Image().SupportedImagePatterns(patterns);
  for (int i = 0; i < patterns.count(); ++i) {
    if (i) kinds += " ";
    kinds += static_cast<VString*>(patterns.idAt(i))->str();
  }
  patterns.deleteAll();
  noImagesNote->setText(QString::fromStdString(FormatTextId(kStringNoImagesHere, kinds.c_str())));
  noImagesNote->show();
  noImagesNote->raise();  // over the empty pane
}

// Rebuilds a pane from its list, with one button for each file that exists, ordered by photograph
// number. A file that is gone, or whose button cannot be made, gets no thumbnail but keeps its
// entry in the list. Apply goes by the list, so such a photograph is not taken for one the user
// removed.
void ChoosePhotos::FillThumbGroup(const PhotoList& list, ThumbGroup* group) {
  group->RemoveAll();
  std::vector<ImageButton*> buttons;
  try {
    // The upper end is at least 1, so an empty list still gives a valid range of 1 to 1.
    Progress progress(kStringLoadingChips, 1, std::max<int>(1, static_cast<int>(list.size())));
    int count = 0;
    for (const auto& photo : list) {
      ++count;
      const std::string name = photo->GetFileName().str();
      if (FileExists(name)) {
        try {
          buttons.push_back(new ImageButton(group->GetClientArea(), name.c_str(), photo->GetNumber()));
        } catch (const std::bad_alloc&) {
        } catch (const Exception&) {
          // Left out of the pane; the button has said why.
        }
      }
      // Counted for skipped files too, so the progress reaches its end whatever was left out.
      progress.SetValue(count);
    }
  } catch (...) {
    // The group does not know these buttons until SetThumbnails, so they are deleted here before
    // the exception goes on; otherwise they would stay behind in the pane's client area.
    for (ImageButton* b : buttons) delete b;
    throw;
  }
  // The sort is stable, so buttons that compare equal keep the order of the list, which after a
  // directory scan is the order of file names.
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const ImageButton* a, const ImageButton* b) { return a->CompareNumbers(b) < 0; });
  group->SetThumbnails(buttons);
}

// Selection ---------------------------------------------------------------------------------

void ChoosePhotos::SelectionChanged(ThumbGroup* group, ImageButton* thumbnail, QPushButton* move, QLabel* text) {
  // Null stands for no selection. The move handlers also pass it themselves, to clear the name and
  // disable the button of the pane a thumbnail has just left.
  if (!thumbnail) {
    text->clear();
    move->setEnabled(false);
    return;
  }
  move->setEnabled(true);
  const std::vector<ImageButton*> selected = group->GetSelected();
  // A name is shown for a single thumbnail only; with several selected the text is empty but the
  // move button stays enabled.
  if (selected.size() == 1)
    text->setText(QString::fromStdString(Shortened(selected[0]->GetFileName().str())));
  else
    text->clear();
}

void ChoosePhotos::DirectorySelectionChanged(ImageButton* thumbnail) {
  SelectionChanged(directoryGroup, thumbnail, addButton, directoryName);
}

void ChoosePhotos::ProjectSelectionChanged(ImageButton* thumbnail) {
  SelectionChanged(projectGroup, thumbnail, removeButton, projectName);
}

// Moves -------------------------------------------------------------------------------------

int ChoosePhotos::PreparePhotograph(Photograph* photo) {
  // Asked of the file itself: the photograph's own test reads the image, which a Photo
  // CD image allows only once its size is chosen.
  if (Image(VPathString(photo->GetFileName().gets()), 0).IsPhotoCD()) {
    // Made at the first Photo CD image and reused for later ones, so an import without such images
    // does not create it.
    if (!resolutionDialog) resolutionDialog = std::make_unique<ChooseResolution>(this);
    int width = 0, height = 0;
    resolutionDialog->GetResolution(width, height);
    if (resolutionDialog->WasCancelled()) return 0;
    photo->SetImageSize(width, height);
  } else {
    photo->GetImage();
  }
  return 1;
}

// Moves the selected thumbnails into the project pane, one complete move at a time, so stopping
// part way leaves list and group in step. The selection is copied first, because each move changes
// what the groups have selected.
int ChoosePhotos::OnAddToProject() {
  const std::vector<ImageButton*> selected = directoryGroup->GetSelected();
  for (ImageButton* thumbnail : selected) {
    const std::string name = thumbnail->GetFileName().str();
    auto photo = std::make_unique<Photograph>(VString(name.c_str()));
    // A refused size ends the whole move: thumbnails already moved stay in the project pane, and
    // this one and those after it stay in the directory pane.
    if (!PreparePhotograph(photo.get())) break;
    std::int64_t bytes = 0;
    Image* image = photo->GetImage();
    // A nonzero result is the case of an image that is too large; the byte count itself is not
    // used. Nothing has been moved yet, so the photograph simply stays in the directory pane and
    // the loop goes on with the next.
    if (image && image->GetByteSize(bytes)) {
      image->WarnTooLarge();
      continue;
    }
    // The directory's entry is destroyed and the photograph prepared above takes its place,
    // because that is the one that carries the chosen image size.
    if (auto it = Find(directoryPhotos, name); it != directoryPhotos.end()) directoryPhotos.erase(it);
    projectPhotos.push_back(std::move(photo));
    // The same button changes panes and is not made again; it leaves one group before it enters
    // the other.
    directoryGroup->RemoveThumbnail(thumbnail);
    projectGroup->AddThumbnail(thumbnail);
    directoryGroup->update();
    projectGroup->update();
    DirectorySelectionChanged(nullptr);
    projectGroup->ThumbnailClicked(thumbnail, Qt::NoModifier);
  }
  return 1;
}

// The reverse move, without any image preparation. The project itself is still unchanged: the name
// now missing from projectPhotos is what Apply later reads as a removal.
int ChoosePhotos::OnRemoveFromProject() {
  const std::vector<ImageButton*> selected = projectGroup->GetSelected();
  for (ImageButton* thumbnail : selected) {
    const std::string name = thumbnail->GetFileName().str();
    auto photo = std::make_unique<Photograph>(VString(name.c_str()));
    if (auto it = Find(projectPhotos, name); it != projectPhotos.end()) projectPhotos.erase(it);
    directoryPhotos.push_back(std::move(photo));
    projectGroup->RemoveThumbnail(thumbnail);
    directoryGroup->AddThumbnail(thumbnail);
    directoryGroup->update();
    projectGroup->update();
    ProjectSelectionChanged(nullptr);
    directoryGroup->ThumbnailClicked(thumbnail, Qt::NoModifier);
  }
  return 1;
}

int ChoosePhotos::OnChangeDirectory() {
  // Kept so that a failed change can be undone in the handler below.
  const std::string previous = CurrentDirectory();
  try {
    std::string path = previous;
    // The path is not used afterwards: ScanDirectory reads the process's current directory, so the
    // chosen one has to be current by then.
    if (ChooseDirectory(path, LoadText(kStringFindSource), this, 1)) {
      ScanDirectory();
      FillThumbGroup(directoryPhotos, directoryGroup);
      DirectorySelectionChanged(nullptr);
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const Exception&) {
    if (!previous.empty() && chdir(previous.c_str()) != 0) {
      // The pane shows whatever directory is current.
    }
    // Scanned again in either case, so that list, pane and directory text agree with the directory
    // that is current now.
    ScanDirectory();
    FillThumbGroup(directoryPhotos, directoryGroup);
  }
  return 1;
}

// OK, Cancel, Help ----------------------------------------------------------------------------

int ChoosePhotos::OnOk() {
  // After a cancelled question the dialog stays open. Apply returns 0 before it touches
  // projectPhotos, so the panes still hold the user's choice for another try.
  if (!Apply()) return 1;
  if (ChangeAgent* agent = project->GetChangeAgent()) agent->CommitChanges();
  cancelled = 0;
  EndDialog(1);
  return 1;
}

int ChoosePhotos::onCloseRequest() {
  cancelled = 1;
  EndDialog(0);
  return 1;
}

void ChoosePhotos::reject() { Guarded([this] { return onCloseRequest(); }); }

int ChoosePhotos::OnHelp() {
  ShowHelpKeyword(kHelpKeyword);
  return 1;
}

// Finds the photographs that leave, asks about them, removes them and then adds the new ones.
// Photographs found on both sides are not touched, so they keep their camera, station and marks.
int ChoosePhotos::Apply() {
  CALIB3_ASSERT_TEXT(project && project->GetPhotoCollection(), "project && project->GetPhotoCollection()");
  PhotoCollection* collection = project->GetPhotoCollection();
  ChangableCollection* photos = collection->GetPhotographs();
  // Collected before any removal, because removing changes the collection this loop walks by
  // index.
  std::vector<Photograph*> leaving;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = static_cast<Photograph*>(photos->idAt(i));
    if (Find(projectPhotos, photo->GetFileName().str()) == projectPhotos.end()) leaving.push_back(photo);
  }

  // Every question is answered before anything is removed, so Cancel leaves the project
  // as it was.
  std::vector<Photograph*> removing;
  for (Photograph* photo : leaving) {
    // A photograph without marks goes without a question.
    if (CountMarks(photo) > 0) {
      const UiAnswer answer =
          CurrentUserInterface().AskYesNoCancel("", FormatTextId(kStringRemoveMarked, photo->GetNumber()), this);
      // No keeps this photograph in the project although it has left the pane, and the questions
      // go on. Any answer other than yes or no ends Apply.
      if (answer == UiAnswer::no) continue;
      if (answer != UiAnswer::yes) return 0;
    }
    removing.push_back(photo);
  }
  // The removals and additions are one step of the undo list, committed by OK: earlier
  // records (of the leaving photographs' mark collections among them) go first.
  if (ChangeAgent* agent = project->GetChangeAgent(); agent && !removing.empty()) agent->CommitChanges();
  int changed = 0;
  // A refused removal leaves that photograph in the project and does not stop the others.
  for (Photograph* photo : removing)
    if (RemoveProjectPhotograph(photo)) changed = 1;

  Camera* projectCamera = project->GetCamera();
  // Numbered in the order they were moved in.
  for (size_t i = 0; i < projectPhotos.size();) {
    // The index moves on only past entries the project already holds. An added entry is erased, so
    // the next one slides into its place: with A held and B and C new, i stays at 1 for both B and
    // C.
    Photograph* photo = projectPhotos[i].get();
    if (ProjectHolds(photo->GetFileName().str())) {
      ++i;
      continue;
    }
    Camera* copy = nullptr;
    if (!photo->GetCamera() && projectCamera) {
      VOrdCollect* users = projectCamera->GetPhotographs();
      // Film without fiducials is not shared between photographs: if the project camera already
      // has one, the newcomer gets a copy of its own. With none yet, it takes the project camera
      // itself.
      if (projectCamera->IsNoFiducialFilm() && users && users->count() > 0) {
        auto made = std::make_unique<Camera>();
        made->CopyFrom(*projectCamera);
        // The plain pointer outlives made, which gives up ownership to the project below; it is
        // needed again for naming the copy.
        copy = made.get();
        photo->SetCamera(copy, 0);
        project->AddProjectCamera(made.release());
        WarnUser(kStringFilmCameraCopied, copy->GetName().gets());
      } else {
        photo->SetCamera(projectCamera, 0);
      }
    }
    if (!photo->GetCameraStation()) {
      // The camera has to be chosen by now, since the new station is created for it. Station and
      // photograph are then linked in both directions.
      CameraStation* station = project->GetCameraLayout()->CreateCameraStation(photo->GetCamera());
      station->SetCamera(photo->GetCamera());
      photo->SetCameraStation(station, 1);
      station->SetPhotograph(photo);
    }
    // Ownership leaves the list before the collection receives the photograph, so the two do not
    // both own it.
    Photograph* adding = projectPhotos[i].release();
    projectPhotos.erase(projectPhotos.begin() + i);
    collection->AddPhotograph(adding);
    // The name is built from the photograph's number, which is read only after AddPhotograph,
    // because the dialog sets none on a photograph it moves in.
    if (copy) copy->SetNumberedName(adding->GetNumber());
    changed = 1;
  }

  // If nothing was removed or added, for instance because each question was answered No, the
  // project is not marked as modified.
  if (changed) {
    CALIB3_ASSERT_TEXT(project->GetChangeAgent(), "ca");
    project->GetChangeAgent()->SetModified();
  }
  return 1;
}

int ChoosePhotos::RemoveProjectPhotograph(Photograph* photo) {
  CALIB3_ASSERT_TEXT(photo && project, "p && project");
  PointManager* features = pointManager;
  // Without a manager from the caller, one is made at the first removal and kept for the later
  // ones.
  if (!features) {
    if (!ownPointManager) {
      ownPointManager = std::make_unique<PointManager>();
      ownPointManager->SetProject(project);
    }
    features = ownPointManager.get();
  }
  const auto allMarks = {photo->GetMarkedPoints(), photo->GetEpipolarMarks(), photo->GetSurfaceMarks()};
  // A refused photograph keeps every feature: all its marks are checked first.
  for (ChangableCollection* marks : allMarks) {
    for (int i = 0; i < marks->count(); ++i) {
      ObjectPoint* point = static_cast<MarkedPoint*>(marks->idAt(i))->GetObjectPoint();
      // Only a point that is in use and has this photograph as its last one blocks the removal; a
      // point also marked on a second photograph counts 2 and passes.
      if (point && point->IsInUse() && point->GetNumberOfPhotographs(0) == 1) {
        WarnUser(kStringScalePoint);
        return 0;
      }
    }
  }
  for (ChangableCollection* marks : allMarks) {
    for (int i = 0; i < marks->count(); ++i) {
      auto* mark = static_cast<MarkedPoint*>(marks->idAt(i));
      // Several features can depend on one mark, so the search is repeated until it finds none.
      // The break is needed because a feature that could not be removed would be found again
      // without end.
      while (Feature* feature = features->FindFeature(mark, photo))
        if (!project->GetFeatureCollection()->removeSame(feature)) break;  // not this project's
    }
  }
  // The photograph goes last, because the search for features above still needs it and its marks.
  project->GetPhotoCollection()->RemovePhotograph(photo);
  return 1;
}
