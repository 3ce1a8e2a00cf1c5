// Project files of the main view: new, open, save, the open dialog's preview, missing
// photographs and numbered backups.

#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Folders.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/CameraLayout.h"
#include "Tarquil/model/ConsistencyCheck.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/shell/ExtFileSelector.h"
#include "Tarquil/shell/ProjectView.h"
#include "Tarquil/shell/StateUIManager.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VPathString.h"
#include "platform/ui/UserInterface.h"

namespace {

constexpr int kStringSaveProjectAs = 307;
constexpr int kStringOpenProject = 308;
constexpr int kStringProjectPattern = 312;
constexpr int kStringUntitled = 317;
constexpr int kStringProjectType = 361;
constexpr int kStringCannotOpen = 404;
constexpr int kStringDiskFull = 405;
constexpr int kStringCannotCreate = 529;
constexpr int kStringProjectFilter = 542;
constexpr int kStringFindImage = 616;
constexpr int kStringNoDirectory = 619;
// Not a text id: PreviewProjectFile builds the object name "id1154" from it to find the field.
constexpr int kDescriptionField = 1154;

// The directory part of path without its trailing separator; "." when there is none.
std::string DirectoryOf(const std::string& path) {
  // "/data/grid.qrj" gives "/data" and "grid.qrj" gives ".". The loop stops at one character, so
  // "/grid.qrj" keeps its "/".
  std::string dir = VPathString(path).directory().str();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}

void MakeCurrent(const std::string& dir) { UseFolder(dir); }

std::string FileNameOf(const std::string& path) { return VPathString(path).fileName().str(); }

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 may have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

int ProjectView::NewProject() {
  if (QuerySaveChanges() == 1) return 0;
  // The project has no change agent yet; SetProject supplies it when the caller installs the
  // project.
  openProject = new Project;
  if (CameraLayout* layout = openProject->GetCameraLayout()) {
    layout->SetDefaultStationPrecisions(*defaultPositionPrecision, *defaultAnglePrecision);
  }
  SetTitle(LoadText(kStringUntitled).c_str());
  return 1;
}

int ProjectView::OpenExistingProject() {
  try {
    if (projectPath) MakeCurrent(DirectoryOf(projectPath->str()));
    std::string filter = LoadText(kStringProjectFilter);
    std::optional<std::string> chosen = ChooseFile(
        [this](const std::string& path, QWidget* dialog) { PreviewProjectFile(path.c_str(), dialog); },
        std::string(), filter.c_str(), LoadText(kStringOpenProject), this);
    // The file is chosen before the save question is asked, so leaving the chooser does not touch
    // the open project.
    if (chosen && QuerySaveChanges() != 1) OpenProject(chosen->c_str(), 1);
  } catch (const std::bad_alloc&) {
    ReportLowMemoryCorrupted();
  } catch (const Exception&) {
  }
  return 1;
}

int ProjectView::OpenProjectFile(const char* path) {
  // There is no handler here: a VersionException passed on by OpenProject reaches the caller.
  if (QuerySaveChanges() != 1) OpenProject(path, 1);
  return 1;
}

// The previous project must be given up beforehand, as both callers do through QuerySaveChanges.
// The file is read, checked and tested for a camera layout before SetProject installs it; on an
// earlier return openProject keeps its value.
void ProjectView::OpenProject(const char* path, int showMessages) {
  WaitCursor busy;
  // Set before reading, and kept even if the read fails, unlike projectPath, which changes only on
  // success. FindMissingImages searches the directory of this path first.
  projectFileName = std::make_unique<VPathString>(path);
  MakeCurrent(DirectoryOf(path));
  auto refuse = [&] {
    if (showMessages) WarnUser(kStringCannotOpen, FileNameOf(path).c_str(), LoadText(kStringProjectType).c_str());
  };
  Project* project = nullptr;
  // What a failed read made goes with it: nothing of it stays for a later repair to find.
  ReadLeftovers leftovers;
  try {
    VArchiver reader(VString(path), 1);
    leftovers.Attach(reader);
    reader.setTextMode(true);
    if (!reader.open(VArchiver::kRead)) {
      refuse();
      return;
    }
    // Read into a project: a top record of another class is refused before its body.
    project = new Project;
    VObject* got = nullptr;
    try {
      got = reader.getObject(project);
    } catch (...) {
      // The project belongs to nobody yet, so it is deleted here before the exception goes on. The
      // outer handler then has just the leftovers to remove.
      delete project;
      project = nullptr;
      throw;
    }
    // The read counts as good only if the archive reports no error and the object it returns is
    // the very project passed in.
    bool damaged = reader.errorCode() != 0 || got != project;
    reader.close();
    if (damaged) {
      delete project;
      leftovers.Delete();
      refuse();
      return;
    }
  } catch (const VersionException& e) {
    // The version message is shown here when wanted, but the exception goes on regardless, so the
    // caller learns that nothing was opened.
    leftovers.Delete();
    if (showMessages) ReportVersionException(e);
    throw;
  }
  ConsistencyCheck check(this, project);
  // No message is given here when the check refuses the project; it is simply deleted.
  if (!check.checkAndRepair()) {
    delete project;
    return;
  }
  // Tested after the repair: a project that still has no camera layout is refused like an
  // unreadable file.
  if (!project->GetCameraLayout()) {
    refuse();
    delete project;
    return;
  }
  SetProject(project);
  SetTitle(projectFileName->c_str());
  // From now on SaveCurrentProject writes to this file without asking for a name.
  projectPath = std::make_unique<VPathString>(*projectFileName);
  if (uiManager) uiManager->AddRecentProject(projectPath->str());
}

int ProjectView::SaveProject(const char* path, int showMessages) {
  if (!openProject) return 0;
  // Pending changes are committed before the project is checked and written. Each failure below
  // returns 0 before ClearModified is reached.
  changeAgent->CommitChanges();
  ConsistencyCheck check(this, openProject);
  if (!check.checkAndRepair()) return 0;
  std::string dir = DirectoryOf(path);
  if (!classlib::DirectoryExists(dir)) {
    if (showMessages) WarnUser(kStringNoDirectory);
    return 0;
  }
  MakeCurrent(dir);
  {
    // The archive writes beside the target and renames over it only when every write,
    // the flush and the close succeeded: a failed save leaves the old file as it was.
    VArchiver writer(VString(path), 1);
    if (!writer.open(VArchiver::kCreate)) {
      if (showMessages) WarnUser(kStringCannotCreate, FileNameOf(path).c_str());
      return 0;
    }
    {
      // The inner block ends the wait cursor before a message box can appear.
      WaitCursor busy;
      writer.putObject(openProject, 0);
      writer.close();
    }
    // Asked after close, because the last writes can still fail there. failureReported prevents a
    // second message for the same failure.
    if (!writer.ok()) {
      if (showMessages && !writer.failureReported()) WarnUser(kStringDiskFull);
      return 0;
    }
  }
  // Runs after the writer's block has ended. An empty or unmeasurable file counts as a failed save
  // and is removed.
  if (classlib::FileSize(path) <= 0) {
    classlib::RemoveFile(path);
    if (showMessages) WarnUser(kStringDiskFull);
    return 0;
  }
  // The repair may have changed the project since the first commit, so the changes are committed
  // again before the modified mark is cleared.
  changeAgent->CommitChanges();
  changeAgent->ClearModified();
  SetTitle(path);
  // path may point into the old projectPath, as it does when SaveCurrentProject calls. The new
  // object is built before the assignment frees the old one, so the text is still valid; do not
  // reset projectPath earlier or use path after this line.
  projectPath = std::make_unique<VPathString>(path);
  return 1;
}

int ProjectView::SaveCurrentProject() {
  if (!openProject) return 0;
  // A project never saved asks for its name first.
  if (!projectPath) return SaveCurrentProjectAs();
  return SaveProject(projectPath->c_str(), 1);
}

int ProjectView::SaveCurrentProjectAs() {
  if (!openProject) return 0;
  std::string initialName;
  if (projectPath) {
    MakeCurrent(DirectoryOf(projectPath->str()));
    initialName = projectPath->fileName().str();
  }
  // The selector adds the extension before it asks about replacing a file, so a typed
  // "grid" is checked as grid.qrj.
  const std::string filter = LoadText(kStringProjectType) + "|" + LoadText(kStringProjectPattern);
  // Held in a local, like the filter, so that the pointer given to the selector stays valid while
  // it runs.
  const std::string caption = GetAppName();
  ExtFileSelector selector(1, LoadText(kStringSaveProjectAs), filter.c_str(), this, "qrj", caption.c_str());
  std::optional<std::string> chosen = selector.Run(initialName);
  // QuerySaveChanges takes this 0 as a cancel and keeps the project open.
  if (!chosen) return 0;
  return SaveProject(chosen->c_str(), 1);
}

// Called by the file chooser while its dialog is open, so it handles read errors itself. A path
// that is null or names no existing file leaves the field as it was.
int ProjectView::PreviewProjectFile(const char* path, QWidget* dialogWindow) {
  try {
    if (path && classlib::FileExists(path)) {
      std::string description;
      VArchiver reader(VString(path), 1);
      reader.setTextMode(true);
      // If the file cannot be opened, the description stays empty and clears what an earlier
      // selection had shown.
      if (reader.open(VArchiver::kRead)) {
        description = Project::ReadDescription(reader).str();
        reader.close();
      }
      QWidget* field = dialogWindow ? dialogWindow->findChild<QWidget*>(QStringLiteral("id%1").arg(kDescriptionField))
                                    : nullptr;
      // The field may be a line edit or a label; a missing field or another kind of widget is left
      // alone.
      if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(QString::fromStdString(description));
      } else if (auto* label = qobject_cast<QLabel*>(field)) {
        label->setText(QString::fromStdString(description));
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const VersionException& e) {
    ReportVersionException(e);
  } catch (const Exception&) {
  }
  return 1;
}

int ProjectView::FindImageInDirectory(Photograph* photo, const char* directory) {
  std::string dir = directory ? directory : "";
  if (dir.empty()) return 0;
  // Old files may name photographs with backslashes: the name is the part after both.
  std::string stored = photo->GetFileName().str();
  // For a stored name "C:\jobs\img1.jpg" and the directory "/data" the candidate is
  // "/data/img1.jpg". A stored name without a separator is used whole.
  std::string::size_type cut = stored.find_last_of("/\\");
  std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
  std::string candidate = (dir.back() == '/' ? dir : dir + "/") + name;
  if (!classlib::FileExists(candidate)) return 0;
  // The photograph is renamed only once the file is known to exist, so a failed search leaves its
  // stored name intact.
  photo->SetFileName(VString(candidate));
  return 1;
}

// Each photograph is looked for under its stored name, then beside the project, then in the
// directory picked last; only after that is the user asked.
int ProjectView::FindMissingImages() {
  CALIB3_ASSERT(openProject);
  ChangableCollection* photos = openProject->GetPhotoCollection()->GetPhotographs();
  std::string chosenDir;
  int allFound = 1;
  for (int i = 0; i < photos->count(); ++i) {
    auto* photo = dynamic_cast<Photograph*>(photos->idAt(i));
    if (!photo) continue;
    std::string file = photo->GetFileName().str();
    if (classlib::FileExists(file)) continue;
    if (projectFileName) {
      if (FindImageInDirectory(photo, DirectoryOf(projectFileName->str()).c_str())) continue;
      if (!chosenDir.empty() && FindImageInDirectory(photo, chosenDir.c_str())) continue;
    }
    std::string::size_type cut = file.find_last_of("/\\");
    std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    // The chooser opens in the current directory and makes the picked file's current.
    std::string picked;
    if (!ChooseDirectory(picked, FormatTextId(kStringFindImage, name.c_str()), this, 1)) {
      allFound = 0;
      // Giving up on one photograph does not end the search: the rest are still looked for, and
      // the result is 0.
      continue;
    }
    // Remembered for the photographs that follow: if ten images were moved together, one answer
    // can find them all. It is kept even if this image is not there.
    chosenDir = DirectoryOf(picked);
    if (!FindImageInDirectory(photo, chosenDir.c_str())) allFound = 0;
  }
  return allFound;
}

std::string ProjectView::NextBackupName(const char* path) {
  CALIB3_ASSERT(openProject);
  VPathString file(path);
  std::string dir = DirectoryOf(path);
  std::string name;
  do {
    // Each round takes another number from the project. If it gives 7 and "/data/grid_ver7.qrj"
    // exists, the loop asks for a further number and tries again.
    name = FormatText("%s/%s%s%ld.%s", dir.c_str(), file.name().c_str(), "_ver",
                      static_cast<long>(openProject->NextBackupNumber()), file.extension().c_str());
  } while (classlib::FileExists(name));
  return name;
}

void ProjectView::PruneBackups(const char* path, int keep) {
  std::string dir = DirectoryOf(path);
  MakeCurrent(dir);
  // Names are compared in lower case, so "Grid_ver3.QRJ" counts as a backup of "grid.qrj".
  std::string prefix = Lower(VPathString(path).name().str()) + "_ver";
  std::vector<std::pair<long, std::string>> backups;
  int matching = 0;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (Lower(VPathString(name).extension().str()) != "qrj") continue;
    // Counts the directory's qrj files of whatever name, the project itself included, not just its
    // backups.
    ++matching;
    std::string lower = Lower(name);
    if (lower.compare(0, prefix.size(), prefix) != 0) continue;
    std::string::size_type dot = name.rfind('.');
    // The extension test above guarantees a dot. In "grid_ver12.qrj" the prefix has 8 characters
    // and the dot is at 10, which leaves "12". "grid_ver.qrj" and "grid_ver2b.qrj" fail the next
    // test and are kept.
    std::string digits = name.substr(prefix.size(), dot - prefix.size());
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    backups.emplace_back(std::atol(digits.c_str()), entry.path().string());
  }
  // There are at least as many matching files as backups, so this early return cannot skip a
  // deletion that was due.
  if (matching <= keep) return;
  // Sorted by number, not by name: as text, "10" would come before "2". Equal numbers such as 2
  // and 02 keep the order of the listing.
  std::stable_sort(backups.begin(), backups.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // With backups 2, 10 and 11 and keep 2, the first round sees 3 > 2 and removes number 2; the
  // next sees 2 > 2 and stops. With keep 0 the loop ends when the difference reaches 0, before the
  // index passes the end.
  for (size_t i = 0; backups.size() - i > static_cast<size_t>(keep); ++i) classlib::RemoveFile(backups[i].second);
}
