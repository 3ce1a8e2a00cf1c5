/*
 * Keeps the editing state behind the dialog: a working copy per fiducial in ourFids, its list line
 * at the same index in lines, and the field texts for the copy at currentIndex. Typing only stores
 * text and sets fieldsChanged; Select, Add and Ok then go through CommitFields, which parses the
 * text into the copy or refuses. Delete drops the typed text with the entry. Ok finishes its
 * checks before it writes to the camera, adds the new fiducials and removes those collected in
 * deletedSources.
 */
#include "Tarquil/shell/FiducialsModel.h"

#include <charconv>
#include <cmath>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/Fiducial.h"
#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/shell/CameraInfoModel.h"
#include "platform/classlib/VOrdCollect.h"

namespace {

constexpr double kSquarenessVariance = 0.1;

}  // namespace

// std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over here: "
// +1.02 " is read from the 1 to the 2 and gives 1.02. Only spaces count as blanks, and value is
// left alone on failure.
int FiducialsModel::ParseNumber(const std::string& text, double& value) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  if (begin == std::string::npos) return 0;
  if (text[begin] == '+') ++begin;
  double parsed = 0;
  const char* last = text.data() + end + 1;
  auto [stop, error] = std::from_chars(text.data() + begin, last, parsed, std::chars_format::general);
  // The whole text must be used up, which refuses 1.0x; isfinite refuses nan and inf, which
  // from_chars accepts.
  if (error != std::errc() || stop != last || !std::isfinite(parsed)) return 0;
  value = parsed;
  return 1;
}

FiducialsModel::FiducialsModel(Camera* cam) : camera(cam) {
  CALIB3_ASSERT_IN(cam, "FDCLSDLG");
  InitFields();
  // InitFields turns deleteEnabled on when there are fiducials, so the switch has to come after it
  // to have the last word.
  switch (camera->GetCameraType()) {
    case 0:
    case 1:  // presets with fixed fiducials
      addEnabled = false;
      deleteEnabled = false;
      editable = 0;
      break;
    case 2:
    case 6: {  // fiducials defined by the user
      VOrdCollect* photographs = camera->GetPhotographs();
      // A camera used by photographs keeps its fiducials: editable 0 also stops Select from
      // enabling Delete later, while adding and renaming stay possible.
      if (photographs && photographs->count() > 0) {
        editable = 0;
        deleteEnabled = false;
      }
      VOrdCollect* fiducials = camera->GetFiducials();
      if (!fiducials || fiducials->count() > 0) deleteEnabled = false;
      break;
    }
    default:
      break;
  }
}

void FiducialsModel::InitFields() {
  VOrdCollect* fiducials = camera->GetFiducials();
  if (fiducials && fiducials->count() > 0) {
    for (int i = 0; i < fiducials->count(); ++i) {
      auto* fiducial = static_cast<Fiducial*>(fiducials->idAt(i));
      Point2DDouble p = fiducial->GetPosition();
      AddWorkingFiducial({fiducial->GetName().gets(), p.x(), p.y(), fiducial});
    }
    Select(0);
    deleteEnabled = true;
  }
  squareness = FormatText("%6.4lf", camera->GetPixelSquareness().GetValue());
  calibrate = camera->GetPixelSquareness().Fixed() == 0;
}

std::string FiducialsModel::Line(const WorkingFiducial& fiducial) {
  return FormatText("%s %6.2lf %6.2lf", fiducial.name.c_str(), fiducial.x, fiducial.y);
}

void FiducialsModel::AddWorkingFiducial(const WorkingFiducial& fiducial) {
  ourFids.push_back(fiducial);
  lines.push_back(Line(fiducial));
}

void FiducialsModel::Edit(int id, const std::string& text) {
  SetField(id, text);
  if (id == kName || id == kX || id == kY) fieldsChanged = 1;
}

void FiducialsModel::SetField(int id, const std::string& text) {
  switch (id) {
    case kName: name = text; break;
    case kX: x = text; break;
    case kY: y = text; break;
    case kSquareness: squareness = text; break;
    default: break;
  }
}

const std::string& FiducialsModel::Text(int id) const {
  static const std::string empty;
  switch (id) {
    case kName: return name;
    case kX: return x;
    case kY: return y;
    case kSquareness: return squareness;
    default: return empty;
  }
}

int FiducialsModel::CommitFields() {
  // Unchanged fields are not parsed back: X and Y hold six decimals, so merely viewing an entry
  // would otherwise round its position. currentIndex is -1 when no entry is shown.
  if (!fieldsChanged || currentIndex < 0) return 1;
  bool fid = currentIndex < static_cast<int>(ourFids.size());
  CALIB3_ASSERT_IN(fid, "FDCLSDLG");
  double xValue = 0, yValue = 0;
  if (!CameraInfoModel::ParseMillimetres(x, xValue) || !CameraInfoModel::ParseMillimetres(y, yValue))
    return 0;
  WorkingFiducial& copy = ourFids[currentIndex];
  copy.name = name;
  copy.x = xValue;
  copy.y = yValue;
  lines[currentIndex] = Line(copy);
  fieldsChanged = 0;
  return 1;
}

int FiducialsModel::Select(int index) {
  // The old entry is committed before its fields are overwritten below; if that fails, selection
  // returns to currentIndex and the typed text stays.
  if (!CommitFields()) {
    selection = currentIndex;
    return kBadNumber;
  }
  if (index < 0 || index >= static_cast<int>(lines.size())) {
    selection = -1;
    name.clear();
    x.clear();
    y.clear();
    deleteEnabled = false;
    currentIndex = -1;
    return 0;
  }
  selection = index;
  if (editable) deleteEnabled = true;
  const WorkingFiducial& copy = ourFids[index];
  name = copy.name;
  x = FormatText("%lf", copy.x);
  y = FormatText("%lf", copy.y);
  fieldsChanged = 0;
  currentIndex = index;
  return 0;
}

int FiducialsModel::Add() {
  // What was typed for the entry shown is kept first; a bad number adds nothing.
  if (!CommitFields()) {
    selection = currentIndex;
    return kBadNumber;
  }
  AddWorkingFiducial({LoadText(kStringUnnamed), 0.0, 0.0, nullptr});
  return Select(static_cast<int>(lines.size()) - 1);
}

int FiducialsModel::Delete(int& markCount) {
  markCount = 0;
  if (selection < 0 || selection >= static_cast<int>(ourFids.size())) return 0;
  const WorkingFiducial& copy = ourFids[selection];
  VOrdCollect* marks = copy.source ? copy.source->GetMarks() : nullptr;
  if (marks && marks->count() > 0) {
    markCount = marks->count();
    return kStillMarked;
  }
  // Without this reset the Select below would commit the deleted entry's text into whichever copy
  // has taken its index.
  fieldsChanged = 0;
  currentIndex = -1;
  // copy refers into ourFids, so its source has to be saved before the erase. The fiducial itself
  // stays in the camera until Ok.
  if (copy.source) deletedSources.push_back(copy.source);
  ourFids.erase(ourFids.begin() + selection);
  lines.erase(lines.begin() + selection);
  selection = -1;
  return Select(lines.empty() ? -1 : 0);
}

int FiducialsModel::Ok() {
  double value = 0;
  // The squareness divides image x positions: zero or less is no squareness.
  if (!ParseNumber(squareness, value) || value <= 0) return kBadNumber;
  if (!CommitFields()) return kBadNumber;
  for (const WorkingFiducial& copy : ourFids) {
    Fiducial* target = copy.source;
    // An existing fiducial is updated in place, so marks that refer to it keep their object; only
    // an entry without a source gets a new one.
    if (!target) {
      target = new Fiducial;
      camera->AddFiducial(target);
    }
    target->GetName() = copy.name.c_str();
    target->SetPosition(Point2DDouble(copy.x, copy.y));
  }
  // A deleted fiducial has no marks (Delete refuses marked ones): it goes with its entry.
  for (Fiducial* source : deletedSources)
    if (camera->RemoveFiducial(source)) delete source;
  deletedSources.clear();
  // The last argument is the fixed flag, the reverse of the check box: ticked gives 0, unticked
  // gives 1.
  camera->SetPixelSquareness(RandomVariable(value, kSquarenessVariance, calibrate ? 0 : 1));
  return 0;
}
