/*
 * Gives the fuzz targets one process-wide environment, built on first use by whichever function is
 * called first and shared by all later inputs. A target calls FuzzSetUp to reset the recorded
 * interface, may empty the scratch directory and write its bytes there as a file, and can finally
 * ask which model objects are still listed.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "Tarquil/exchange/ShapeFileReaders.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/CameraStation.h"
#include "Tarquil/model/CylinderMark.h"
#include "Tarquil/model/Feature.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/model/FiducialPoint.h"
#include "Tarquil/model/MarkedPoint.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ObjectName.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Photograph.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/classlib/VObject.h"
#include "platform/ui/RecordingHelpService.h"
#include "platform/ui/RecordingUserInterface.h"

namespace calib3::fuzz {
namespace {

struct Globals {
  Globals() {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication holds on to argc by reference and to argv, so both must live as long as it
    // does; hence the statics.
    static int argc = 1;
    static char name[] = "calib3-fuzz";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    SetClassLibErrorHandler([](const std::string&, const std::string&) {});
    ui = new RecordingUserInterface;
    help = new RecordingHelpService;
    InstallShapeFileReaders();
    // In the system temporary directory (TMPDIR), which may be a memory file system.
    std::error_code ec;
    // mkdtemp replaces the X's in place, which needs a writable buffer, and the unique name keeps
    // fuzzers running side by side apart.
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "calib3-fuzz-XXXXXX").string();
    if (char* d = mkdtemp(tmpl.data())) scratch = d;
  }
  // Left to the process's end on purpose: the fuzzer exits without unwinding.
  QApplication* app;
  RecordingUserInterface* ui;
  RecordingHelpService* help;
  std::string scratch;
};

Globals& G() {
  static Globals* g = new Globals;
  return *g;
}

}  // namespace

RecordingUserInterface& FuzzSetUp() {
  Globals& g = G();
  g.ui->Clear();
  // Set again for each input, so that an answer changed during the last one does not carry over.
  g.ui->defaultAnswer = UiAnswer::yes;
  return *g.ui;
}

std::string ScratchDir() {
  const std::string& dir = G().scratch;
  std::error_code ec;
  // Only the entries go; the directory itself stays for the next input.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove_all(e.path(), ec);
  return dir;
}

// Replaces a file of the same name but leaves the others, so one input can have several files side
// by side. The stream closes on return, so the bytes are written out before the caller opens the
// path.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = G().scratch + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// Lists that are empty add nothing, so three marks and one camera give "marks 3; cameras 1; ".
std::string LiveModelObjects() {
  std::string out;
  auto add = [&](const char* kind, const VOrdCollect* list) {
    if (list->count() > 0) out += std::string(kind) + " " + std::to_string(list->count()) + "; ";
  };
  VOrdCollect photos;
  Photograph::GetAllPhotographs(photos);
  add("photographs", &photos);
  // A temporary returned by such a call lives until the end of the statement, so the raw pointer
  // from get() holds while add counts.
  add("marks", MarkedPoint::GetMembers().get());
  add("fiducial marks", FiducialPoint::GetMembers().get());
  add("cylinder marks", CylinderMark::GetMembers().get());
  add("stations", CameraStation::GetAllStations().get());
  add("features", Feature::GetMembers().get());
  add("object points", ObjectPoint::GetMembers().get());
  add("cameras", Camera::GetAllCameras().get());
  add("fiducials", Fiducial::GetAllFiducials().get());
  add("names", ObjectName::GetAll().get());
  add("materials", Material::GetAll().get());
  return out;
}

}  // namespace calib3::fuzz
