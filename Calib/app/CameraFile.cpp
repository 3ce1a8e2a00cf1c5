/*
 * Reads, writes, previews and picks camera files. Reading goes through ReadTop, which either hands
 * over a complete Camera or frees what it read; ReadCameraFile turns the outcome into an error
 * code and text, OpenCameraFile into a message. Saving runs from SaveCameraFile through
 * WriteCameraFile, which archives a copy stripped of fiducial marks, so the caller's camera is not
 * changed. The choosers return just a path; reading or saving it is a separate call.
 */
#include "Calib/app/CameraFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/shell/ExtFileSelector.h"
#include "platform/classlib/FileHelpers.h"
#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VOrdCollect.h"

namespace calib3 {
namespace {

// Numbers of texts looked up through LoadText, WarnUser and FormatTextId, except
// kDescriptionField, which is the number inside a widget's object name.
constexpr int kCannotOpenMessage = 404;
constexpr int kDiskFullMessage = 405;
constexpr int kChooseCameraTitle = 410;
constexpr int kCameraPattern = 313;
constexpr int kCameraFilter = 543;
constexpr int kSaveCameraTitle = 514;
constexpr int kCameraExtension = 515;
constexpr int kDescriptionField = 1154;

// Gives "a.cam" for "/cams/a.cam": the last slash is at 5, so the name starts at 6. A path without
// a slash comes back whole.
std::string FileNameOf(const std::string& path) {
  const std::string::size_type cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The top object of the file as a camera; a VersionException goes on.
Camera* ReadTop(const std::string& path, CameraFileError& error) {
  error = CameraFileError::none;
  if (!classlib::FileExists(path)) {
    error = CameraFileError::cannotOpen;
    return nullptr;
  }
  // What a failed read made goes with it.
  ReadLeftovers leftovers;
  VArchiver a(VString(path.c_str()), 1);
  leftovers.Attach(a);
  a.setTextMode(true);
  if (!a.open(VArchiver::kRead)) {
    error = CameraFileError::cannotOpen;
    return nullptr;
  }
  // Read into a camera: a top record of another class is refused before its body is read.
  auto top = std::make_unique<Camera>();
  VObject* got = nullptr;
  try {
    got = a.getObject(top.get());
  } catch (...) {
    // One clean-up serves every kind of exception; the bare throw below then raises the same one
    // again to sort it. bad_alloc is itself a std::exception, so it has to be caught first or low
    // memory would pass for a damaged file.
    top.reset();
    leftovers.Delete();
    try {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const VersionException&) {
      throw;
    } catch (const std::exception&) {
      error = CameraFileError::damaged;
      return nullptr;
    }
  }
  // Taken before close(), so it tells how the read went. Even with code 0, a null or different
  // object means the camera was not filled.
  const int code = a.errorCode();
  a.close();
  if (code != 0 || got != top.get()) {
    top.reset();
    leftovers.Delete();
    error = code == VArchiver::kWrongClass ? CameraFileError::notCamera : CameraFileError::damaged;
    return nullptr;
  }
  Camera* camera = top.get();
  // A camera file holds no photographs; any listed were made by this read alone.
  if (VOrdCollect* photos = camera->GetPhotographs(); photos && photos->count() > 0) {
    // Each photograph is collected once, because a damaged list may repeat one: p, q, p gives p,
    // q. Deleting straight from the list would free p twice.
    std::vector<VObject*> listed;
    for (int i = 0; i < photos->count(); ++i)
      if (std::find(listed.begin(), listed.end(), photos->idAt(i)) == listed.end()) listed.push_back(photos->idAt(i));
    photos->reset();
    for (VObject* p : listed) delete p;
    top.reset();
    leftovers.Delete();
    error = CameraFileError::damaged;
    return nullptr;
  }
  top.release();
  return camera;
}

}  // namespace

Camera* ReadCameraFile(const std::string& path, CameraFileError& error, std::string* detail) {
  try {
    Camera* camera = ReadTop(path, error);
    if (!camera && detail) *detail = FormatTextId(kCannotOpenMessage, FileNameOf(path).c_str(), "CAM");
    return camera;
  } catch (const VersionException& e) {
    // ReadTop had set the error to none before it threw, so the reason must be set here.
    error = CameraFileError::wrongVersion;
    if (detail)
      *detail = FormatTextId(kStringVersionMismatch, static_cast<double>(e.GetFoundVersion()), e.GetClassName(),
                             static_cast<double>(e.GetCurrentVersion()));
    return nullptr;
  }
}

Camera* OpenCameraFile(const std::string& path) {
  try {
    CameraFileError error;
    Camera* camera = ReadTop(path, error);
    if (!camera) WarnUser(kCannotOpenMessage, FileNameOf(path).c_str(), "CAM");
    return camera;
  } catch (const VersionException& e) {
    ReportVersionException(e);
    return nullptr;
  }
}

Camera* CopyWithoutFiducialMarks(const Camera& camera) {
  auto copy = std::make_unique<Camera>();
  copy->CopyFrom(camera);
  if (VOrdCollect* fiducials = copy->GetFiducials())
    for (int i = 0; i < fiducials->count(); ++i) static_cast<Fiducial*>(fiducials->idAt(i))->ClearMarks();
  return copy.release();
}

int WriteCameraFile(const Camera& camera, const std::string& path, bool* reported) {
  std::unique_ptr<Camera> copy(CopyWithoutFiducialMarks(camera));
  {
    // Written beside the target and renamed over it only when all went well.
    VArchiver a(VString(path.c_str()), 1);
    if (!a.open(VArchiver::kCreate)) return 0;
    a.putObject(copy.get(), 0);
    // close() comes before ok(), so that a failure while finishing the file is counted too.
    // reported is set on this path alone; callers must start it at false.
    a.close();
    if (!a.ok()) {
      if (reported) *reported = a.failureReported();
      return 0;
    }
  }
  if (classlib::FileSize(path) <= 0) {
    classlib::RemoveFile(path);
    return 0;
  }
  return 1;
}

int SaveCameraFile(const Camera& camera, const std::string& path) {
  int written = 0;
  bool reported = false;
  try {
    written = WriteCameraFile(camera, path, &reported);
  } catch (const std::bad_alloc&) {
    // Returns at once, so the disk-full message does not follow the low-memory one. Any other
    // Exception falls through with written still 0 and gets message 405.
    ReportLowMemory();
    return 0;
  } catch (const Exception&) {
  }
  if (!written && !reported) WarnUser(kDiskFullMessage);
  return written;
}

std::string PreviewCameraFile(const std::string& path) {
  std::string name;
  try {
    if (classlib::FileExists(path)) {
      VArchiver reader(VString(path.c_str()), 1);
      reader.setTextMode(true);
      if (reader.open(VArchiver::kRead)) {
        Camera camera;
        name = camera.ReadNameFromArchive(reader).str();
        reader.close();
      }
    }
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  } catch (const VersionException& e) {
    ReportVersionException(e);
  } catch (const Exception&) {
  }
  return name;
}

void DescribeCameraFile(const std::string& path, QWidget* dialogWindow) {
  // Read before the window is checked, so a version message can appear even without a window. An
  // empty name is still set below and clears the text of the file picked before.
  const QString text = QString::fromStdString(PreviewCameraFile(path));
  if (!dialogWindow) return;
  QWidget* field = dialogWindow->findChild<QWidget*>(QStringLiteral("id%1").arg(kDescriptionField));
  if (auto* edit = qobject_cast<QLineEdit*>(field))
    edit->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(field))
    label->setText(text);
}

std::optional<std::string> ChooseCameraFile(QWidget* parent) {
  const std::string filter = LoadText(kCameraFilter);
  return ChooseFile(DescribeCameraFile, std::string(), filter.c_str(), LoadText(kChooseCameraTitle), parent);
}

std::optional<std::string> ChooseCameraSaveFile(QWidget* parent, const std::string& caption) {
  std::string file = LoadText(kCameraPattern);
  const std::string extension = LoadText(kCameraExtension);
  // file goes in as the pattern and comes out as the chosen path. With the extension passed here,
  // an answer of "/cams/new" becomes "/cams/new.cam".
  if (!ChooseSaveFile(1, file, LoadText(kSaveCameraTitle), parent, extension.c_str(), caption.c_str()))
    return std::nullopt;
  return file;
}

}  // namespace calib3
