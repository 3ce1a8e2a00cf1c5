// libFuzzer target: project files as Open Project reads them, with the consistency
// check and its repair (every question answered Yes), then a save to memory. A project
// that opens must save, and what was saved must read and save again to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/numerics/Affine.h"
#include "Tarquil/numerics/Affine3Point.h"
#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/Point3DDouble.h"
#include "Tarquil/shell/ProjectView.h"
#include "platform/classlib/VArchiver.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

class FuzzProjectView : public ProjectView {
 public:
  void ResetMode() override {}
  int ObjectChanged(VObject*, RegisteredChange*) override { return 1; }
  std::string GetAppName() override { return "calib3-fuzz"; }
};

FuzzProjectView& View() {
  // Left to the process's end, as the fuzzer exits without unwinding.
  static FuzzProjectView* view = new FuzzProjectView;
  return *view;
}

std::vector<std::uint8_t> SaveToMemory(const Project& project) {
  VArchiver a(1);
  if (!a.putObject(&project, 0)) std::abort();  // a project that opened must save
  a.close();
  if (!a.ok()) std::abort();
  return a.buffer();
}

bool Finite(const MatrixDouble& m) {
  for (int i = 1; i <= m.rows(); ++i)
    for (int j = 1; j <= m.cols(); ++j)
      if (!std::isfinite(m.element(i, j))) return false;
  return true;
}

// The numbers of a transform that opened are ones its writer could have written.
bool Finite(const BasicAffine* t) {
  if (!t) return true;
  double scale = 1;
  Point3DDouble before, after;
  MatrixDouble* rotation = nullptr;
  t->GetScale(scale);
  t->GetTranslations(before, after);
  t->GetMatrix(rotation);
  return std::isfinite(scale) && Finite(before) && Finite(after) && (!rotation || Finite(*rotation));
}

bool TransformsFinite(const Project& project) {
  if (Affine* axes = project.GetAffineAxesTransform()) {
    double distance = 1;
    ReferencePoint *a = nullptr, *b = nullptr;
    axes->GetScaleDistance(distance, a, b);
    Point3DDouble origin;
    ReferencePoint* o = nullptr;
    axes->GetOrigin(origin, o);
    if (!std::isfinite(distance) || !Finite(origin) || !Finite(axes)) return false;
  }
  return Finite(project.GetAffine3PointTransform());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  calib3::fuzz::FuzzSetUp();
  // Open Project makes the file's directory current; the fuzzer's own paths may be relative.
  const std::filesystem::path cwd = std::filesystem::current_path();
  struct Restore {
    const std::filesystem::path& to;
    ~Restore() {
      std::error_code ec;
      std::filesystem::current_path(to, ec);
    }
  } restore{cwd};
  const std::string path = calib3::fuzz::WriteScratchFile("fuzz.qrj", data, size);

  FuzzProjectView& view = View();
  try {
    view.OpenProject(path.c_str(), 1);
  } catch (const VersionException&) {
    // Reported to the user already; nothing was opened.
  }
  Project* project = view.GetProject();
  if (project) {
    if (!TransformsFinite(*project)) std::abort();  // a number no transform holds is a damaged file
    const std::vector<std::uint8_t> saved = SaveToMemory(*project);
    VArchiver reader(saved.data(), saved.size());
    std::unique_ptr<VObject> top(reader.getObject());
    auto* again = dynamic_cast<Project*>(top.get());
    if (reader.errorCode() != 0 || !again) std::abort();  // what was saved must read again
    if (SaveToMemory(*again) != saved) std::abort();
  }
  view.CloseProject();
  const std::string left = calib3::fuzz::LiveModelObjects();
  if (!left.empty()) {
    std::fprintf(stderr, "left alive after closing: %s\n", left.c_str());
    std::abort();
  }
  return 0;
}
