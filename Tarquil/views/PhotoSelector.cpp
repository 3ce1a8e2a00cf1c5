/*
 * Builds and maintains the pane of photograph thumbnails in a modeless dialog. SetProject takes
 * the collection, puts a watcher on it and builds the pane; from then on the watcher's notices
 * lead through PhotographsChanged to UpdateThumbnails, which reuses the buttons it can. A button
 * is matched to its photograph by file name, not by pointer. Selecting a thumbnail comes back
 * through ThumbnailPressed, which hands a double click to the subclass. Closing hides the dialog
 * and leaves pane and watcher in place.
 */
#include "Tarquil/views/PhotoSelector.h"

#include <algorithm>
#include <new>

#include <QCloseEvent>
#include <QFile>

#include "platform/ui/UserInterface.h"
#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/framework/Progress.h"
#include "Tarquil/framework/RegisteredChange.h"
#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/framework/DialogTemplate.h"
#include "Tarquil/views/ImageButton.h"
#include "Tarquil/views/ThumbGroup.h"

VCLASS_DEFINE_ABSTRACT(PhotoSelector, KarvinDialog)

namespace {
constexpr int kStringCannotCreate = 394;
constexpr int kStringLoadingChips = 357;

using Kind = DialogItem::Kind;

// The photographs dialog: the pane in 200; the subclass's buttons, counts and panels.
// The answer to "Will be used in calibration" has a line of its own: on film it may
// name a fiducial that does not fit. The fit's field holds four fiducials' lines with
// the fit's and the misfit's.
const DialogTemplateRegistrar openPhotographsTemplate({"OpenPhotographs", "Photographs", 300, 268, {
    {Kind::blackFrame, 200, 7, 7, 286, 108},
    {Kind::blackFrame, 202, 7, 120, 140, 52},
    {Kind::blackFrame, 203, 153, 120, 140, 52},
    {Kind::staticText, 1, 12, 125, 100, 8, "Number marked Control:"},
    {Kind::staticText, 2, 12, 137, 100, 8, "Number marked Fiducials:"},
    {Kind::staticText, 3, 12, 149, 100, 8, "Will be used in calibration:"},
    {Kind::staticText, 10, 114, 125, 28, 8},
    {Kind::staticText, 11, 114, 137, 28, 8},
    {Kind::staticText, 12, 12, 159, 130, 8},
    {Kind::staticText, 4, 158, 125, 100, 8, "Number good Photographs:"},
    {Kind::staticText, 13, 260, 125, 28, 8},
    {Kind::staticText, 5, 158, 137, 100, 8, "Suitable for calibration:"},
    {Kind::staticText, 14, 260, 137, 28, 8},
    {Kind::staticText, 15, 12, 181, 276, 56},
    {Kind::defaultPushButton, 101, 7, 248, 60, 14, "Open Photo"},
    {Kind::pushButton, 102, 120, 248, 60, 14, "Close"},
    {Kind::pushButton, 103, 233, 248, 60, 14, "Help"},
}});

// An empty name counts as missing. The name is taken as UTF-8 when it is turned into a QString.
bool FileExists(const VString& name) { return !name.isEmpty() && QFile::exists(QString::fromStdString(name.str())); }

// The sort is stable, so photographs with equal numbers stay in the order of the collection.
void SortByNumber(std::vector<ImageButton*>& buttons) {
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const ImageButton* a, const ImageButton* b) { return a->CompareNumbers(b) < 0; });
}
}  // namespace

PhotoSelector::PhotoSelector(QWidget* parent, int multiSelect)
    : PhotoSelector(parent, "OpenPhotographs", multiSelect) {}

PhotoSelector::PhotoSelector(QWidget* parent, const char* resourceName, int multiSelect)
    : KarvinDialog(resourceName, parent), multiSelect(multiSelect) {
  setModal(false);
}

PhotoSelector::~PhotoSelector() {
  // The watcher goes first because its callback captures this dialog; no notice may arrive once
  // the pane is being taken down.
  watcher.reset();
  frame.reset();
  thumbGroup.reset();
}

// With stationsOnly at 0 every photograph passes; otherwise it needs a camera station, oriented or
// not.
bool PhotoSelector::Passes(const Photograph* photo) const { return !stationsOnly || photo->GetCameraStation(); }

void PhotoSelector::SetProject(Project* newProject) {
  try {
    project = newProject;
    photoCollection = project ? project->GetPhotoCollection() : nullptr;
    // The old pane goes before the new collection is watched, so no button of the former project
    // is left to be matched by file name.
    thumbGroup.reset();
    WatchPhotoCollection();
    // The dialog is hidden during the rebuild and shown again only if it was visible, so setting a
    // project never opens it by itself.
    const bool visible = isVisible();
    hide();
    BuildThumbnails();
    if (visible) show();
  } catch (const std::bad_alloc&) {
    WarnUser(kStringCannotCreate);
    throw;
  } catch (const FileException&) {
    WarnUser(kStringCannotCreate);
    throw;
  }
}

void PhotoSelector::WatchPhotoCollection() {
  // Dropping the old watcher ends its attachments to the former project. The new one is attached
  // to the collection and to each photograph already in it; photographs added later are attached
  // in PhotographsChanged.
  watcher.reset();
  watcher = std::make_unique<RegisteredObject>(
      [this](VObject* sender, RegisteredChange* hint) { return PhotographsChanged(sender, hint); }, this);
  CALIB3_ASSERT_IN(photoCollection, "PHTSLCTR");
  ChangableCollection* photos = photoCollection->GetPhotographs();
  watcher->AttachTo(photos->GetRegistration());
  for (int i = 0; i < photos->count(); ++i)
    watcher->AttachTo(static_cast<Photograph*>(photos->idAt(i))->GetRegistration());
}

void PhotoSelector::BuildThumbnails() {
  // The placeholder is measured once, and later rebuilds use the stored rectangle.
  if (!frame) {
    int x, y, w, h;
    MeasurePlaceholder(kPanePlaceholder, x, y, w, h);
    frame = std::make_unique<QRect>(x, y, w, h);
  }
  thumbGroup = std::make_unique<ThumbGroup>(*frame, this);
  if (multiSelect) thumbGroup->SetMultiSelect(1);
  thumbGroup->SetSelectionCallback([this](ImageButton* b) { ThumbnailPressed(b); });
  thumbGroup->show();

  ChangableCollection* photos = photoCollection->GetPhotographs();
  // The buttons are held here until SetThumbnails takes the complete list, so a failure halfway
  // can delete exactly those made so far.
  std::vector<ImageButton*> buttons;
  try {
    // An empty collection still gets the range 1 to 1 instead of 1 to 0.
    Progress progress(kStringLoadingChips, 1, std::max(1, photos->count()));
    for (int i = 0; i < photos->count(); ++i) {
      auto* photo = static_cast<Photograph*>(photos->idAt(i));
      const VString name = photo->GetFileName();
      if (Passes(photo)) buttons.push_back(MakeThumbnail(name, photo->GetNumber()));
      // Counts photographs that were filtered out too, so the bar reaches its end whatever Passes
      // decides.
      progress.SetValue(i + 1);
    }
  } catch (...) {
    for (ImageButton* b : buttons) delete b;
    throw;
  }
  SortByNumber(buttons);
  thumbGroup->SetThumbnails(buttons);
}

ImageButton* PhotoSelector::MakeThumbnail(const VString& name, int number) {
  // A missing photograph is known to be missing: its place shows, without a message.
  if (!FileExists(name)) return ImageButton::MakePlaceholder(thumbGroup.get(), name.gets(), number);
  // Only a file error turns into a placeholder; running out of memory, for example, goes on to the
  // caller, which cleans up its buttons.
  try {
    return new ImageButton(thumbGroup.get(), name.gets(), number);
  } catch (const FileException&) {
    return ImageButton::MakePlaceholder(thumbGroup.get(), name.gets(), number);
  }
}

ImageButton* PhotoSelector::FindThumbnail(const std::vector<ImageButton*>& buttons, const VString& fileName) {
  for (ImageButton* b : buttons)
    if (b->GetFileName() == fileName) return b;
  return nullptr;
}

void PhotoSelector::UpdateThumbnails() {
  // Without a pane there are no buttons to reuse, so the full build does the work.
  if (!thumbGroup) {
    BuildThumbnails();
    return;
  }
  WaitCursor wait;
  // A working copy: buttons are struck from it as they are matched, while the pane's own list
  // stays as it is until SetThumbnails.
  std::vector<ImageButton*> old = thumbGroup->GetThumbnails();
  std::vector<ImageButton*> fresh;
  try {
    ChangableCollection* photos = photoCollection->GetPhotographs();
    for (int i = 0; i < photos->count(); ++i) {
      auto* photo = static_cast<Photograph*>(photos->idAt(i));
      if (!Passes(photo)) continue;
      const VString name = photo->GetFileName();
      if (ImageButton* found = FindThumbnail(old, name)) {
        // A matched button can be used once only. If two photographs share a file name, the first
        // takes the first button and the second takes the next one or gets a new one; otherwise
        // the same button would stand in the pane twice.
        old.erase(std::find(old.begin(), old.end(), found));
        // The button was matched by name, so its number may be out of date.
        found->SetNumber(photo->GetNumber());
        fresh.push_back(found);
      } else {
        fresh.push_back(MakeThumbnail(name, photo->GetNumber()));
      }
    }
  } catch (const std::exception&) {
    // The pane keeps its old buttons; the ones made here go.
    for (ImageButton* b : fresh)
      if (std::find(thumbGroup->GetThumbnails().begin(), thumbGroup->GetThumbnails().end(), b) ==
          thumbGroup->GetThumbnails().end())
        delete b;
    return;
  }
  thumbGroup->SetThumbnails(fresh);
}

int PhotoSelector::PhotographsChanged(VObject*, RegisteredChange* hint) {
  CALIB3_ASSERT_IN(photoCollection, "PHTSLCTR");
  // The watcher also listens to the photographs themselves, so notices of other kinds arrive here
  // and are passed over. Each path returns 1.
  if (!hint || !hint->isA(CollectionRegChngCls)) return 1;
  auto* change = static_cast<CollectionRegChng*>(hint);
  VObject* element = change->GetElement();
  if (!element || !element->isA(PhotographCls)) return 1;
  auto* photo = static_cast<Photograph*>(element);
  if (change->GetKind() == CollectionRegChng::kAdded) {
    // The photograph is attached or detached before the pane is updated, so the watch is right
    // even if UpdateThumbnails gives up and keeps the old buttons.
    watcher->AttachTo(photo->GetRegistration());
    UpdateThumbnails();
  } else if (change->GetKind() == CollectionRegChng::kRemoved) {
    watcher->DetachFrom(photo->GetRegistration());
    UpdateThumbnails();
  }
  return 1;
}

void PhotoSelector::ThumbnailPressed(ImageButton* thumbnail) {
  // The thumbnail may be null, and a single click only selects.
  if (thumbnail && thumbnail->TakeDoubleClick()) OpenSelected();
}

int PhotoSelector::onCloseRequest() {
  hide();
  return 1;
}

// The close event and reject both end in onCloseRequest, so either way the dialog is only hidden
// and its pane goes on following the project.
void PhotoSelector::closeEvent(QCloseEvent* event) {
  onCloseRequest();
  event->accept();
}

void PhotoSelector::reject() { onCloseRequest(); }
