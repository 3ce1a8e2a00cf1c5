/*
 * Builds the menu bar, tool bar and keys of the calibration main view and keeps their enabled
 * state in step with what is open. Parallel tables tie each menu item, button and key to a handler
 * and a command id by position, so an entry added to one table needs its partner at the same place
 * in the others. The constructor creates everything mostly greyed; after that UpdateUI works out
 * the state afresh from the view's camera, project, active window and undo history, and ShowMode
 * presses the button of the current mode.
 */
#include "Calib/app/CalibUI.h"

#include <QMdiSubWindow>

#include "Calib/app/CalibView.h"
#include "Calib/app/PhotoWindows.h"
#include "Calib/solve/CalibrationSetup.h"
#include "Tarquil/framework/ChangableCollection.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/model/Camera.h"
#include "Tarquil/model/PhotoCollection.h"
#include "Tarquil/model/Project.h"
#include "Tarquil/shell/MenuResource.h"

VCLASS_DEFINE_ABSTRACT(CalibUI, StateUIManager)

namespace {

// A pointer to a member of the derived CalibView does not convert to the base handler type by
// itself, hence the cast. Calling such a handler is valid only on an object that really is a
// CalibView.
template <class M>
constexpr ViewHandler H(M method) {
  return static_cast<ViewHandler>(method);
}

// One help id for each of the six top-level menus, from File to Help.
const int kMenuHelpIds[] = {2001, 2002, 2003, 2004, 2005, 2006};

// Commands that need neither camera nor project: create or open a camera, open a project, exit and
// the help items. GreyMenus turns them back on after greying the bar.
const int kAlwaysAvailable[] = {108, 109, 102, 105, 201, 202, 203};

// These three tables have one entry per button, in the order of kToolBarHandlers. Button 10, for
// example, has gap 10, size 24 and id 185, the id of Zoom To Fit.
const int kToolBarGaps[] = {0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0};
const int kToolBarSizes[] = {24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24};
const int kToolBarIds[] = {108, 109, 110, 107, 124, 142, 143, 144, 145, 146, 185, 183, 184, 187, 186};
// One exclusive group: the marking and zoom modes.
const int kModeGroup[] = {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, -1, -1};

// Marking and zoom commands of an active photograph window, with their buttons and keys.
const int kWindowCommands[] = {142, 143, 144, 145, 147, 123, 124, 183, 184, 185, 187, 186};
// Button 9 is left out because marking fiducials also depends on the camera;
// UpdatePhotographWindow sets it separately.
const int kWindowButtons[] = {4, 5, 6, 7, 8, 10, 11, 12, 13, 14};
// Indices into kKeyCodes, not key codes. Index 13, the fiducial key, is missing for the same
// reason as button 9.
const int kWindowKeys[] = {8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19};
// Closing works on a minimised photograph window too.
const int kCloseKeys[] = {CalibUI::kCloseWindowKey, CalibUI::kCloseWindowKeyF4};
// Menu commands whose key the resource's labels do not name.
constexpr int kDeleteKey = 18;
// Pairs of command id and index into kKeyCodes; the constructor shows the key beside the menu
// item.
const int kMenuKeys[][2] = {{121, CalibUI::kUndoKey}, {122, kDeleteKey}, {201, CalibUI::kHelpKey}};
constexpr int kFiducialButton = 9;
constexpr int kFiducialKey = 13;

// Positions in the tool bar tables, counted from 0. They must move with the buttons if the order
// there changes.
constexpr int kSaveCameraButton = 2;
constexpr int kOpenPhotoButton = 3;
constexpr int kFitButton = 10;

}  // namespace

// The Window menu shows Zoom Out above Zoom In; the id table follows the menu.
const int CalibUI::kMenuIds[] = {108, 109, 110, 111, 0,   101, 102, 103, 104, 0,   107, 112, 0,   105,
                                 121, 0,   122, 123, 0,   124, 142, 143, 144, 145, 0,   146, 0,   147,
                                 161, 162, 163, 164, 185, 184, 183, 187, 186, 201, 202, 0,   203, -1};

// Runs parallel to kMenuIds: a null handler stands where the id is 0, for a separator, and the
// last null stands beside the closing -1. Dropping a separator from one table only would shift the
// commands after it onto the wrong handlers.
const ViewHandler CalibUI::kMenuHandlers[] = {
    H(&CalibView::createNewCamera),
    H(&CalibView::openCamera),
    H(&CalibView::saveCamera),
    H(&CalibView::saveCameraAs),
    nullptr,
    H(&CalibView::newCalibrationProject),
    H(&CalibView::openCalibrationProject),
    H(&CalibView::saveProjectCommand),
    H(&CalibView::saveProjectAsCommand),
    nullptr,
    H(&CalibView::openPhotographsDialog),
    H(&CalibView::importPhotographs),
    nullptr,
    H(&ProjectView::Exit),
    H(&CalibView::Undo),
    nullptr,
    H(&CalibView::deleteSelection),
    H(&CalibView::selectAll),
    nullptr,
    H(&CalibView::selectItemsMode),
    H(&CalibView::markPoint1Mode),
    H(&CalibView::markPoint2Mode),
    H(&CalibView::markPoint3Mode),
    H(&CalibView::markPoint4Mode),
    nullptr,
    H(&CalibView::markFiducialsMode),
    nullptr,
    H(&CalibView::imageEnhance),
    H(&CalibView::cameraInfo),
    H(&CalibView::setScale),
    H(&CalibView::calibrate),
    H(&CalibView::calibrationResults),
    H(&CalibView::zoomToFit),
    H(&CalibView::zoomOutMode),
    H(&CalibView::zoomInMode),
    H(&CalibView::zoomAreaMode),
    H(&CalibView::panMode),
    H(&CalibView::helpContents),
    H(&CalibView::helpSearch),
    nullptr,
    H(&ProjectView::About),
    nullptr,
};

// One handler per button, in the order of kToolBarIds, with a null at the end. Button 11 runs
// zoomInMode and has id 183, the id Zoom In has in the menu.
const ViewHandler CalibUI::kToolBarHandlers[] = {
    H(&CalibView::createNewCamera),   H(&CalibView::openCamera),     H(&CalibView::saveCamera),
    H(&CalibView::openPhotographsDialog), H(&CalibView::selectItemsMode), H(&CalibView::markPoint1Mode),
    H(&CalibView::markPoint2Mode),    H(&CalibView::markPoint3Mode), H(&CalibView::markPoint4Mode),
    H(&CalibView::markFiducialsMode), H(&CalibView::zoomToFit),      H(&CalibView::zoomInMode),
    H(&CalibView::zoomOutMode),       H(&CalibView::zoomAreaMode),   H(&CalibView::panMode),
    nullptr,
};

// Three picture names per button, Out, In and Dis, so button i starts at entry 3 * i: button 9,
// the fiducial button, starts at 27. Three nulls close the table.
const char* const CalibUI::kToolBarNames[] = {
    "UB_NewOut",       "UB_NewIn",       "UB_NewDis",       "UB_OpenOut",     "UB_OpenIn",      "UB_OpenDis",
    "UB_SaveOut",      "UB_SaveIn",      "UB_SaveDis",      "UB_OpenPhotoOut", "UB_OpenPhotoIn", "UB_OpenPhotoDis",
    "UB_SelectOut",    "UB_SelectIn",    "UB_SelectDis",    "UB_OneOut",      "UB_OneIn",       "UB_OneDis",
    "UB_TwoOut",       "UB_TwoIn",       "UB_TwoDis",       "UB_ThreeOut",    "UB_ThreeIn",     "UB_ThreeDis",
    "UB_FourOut",      "UB_FourIn",      "UB_FourDis",      "UB_FiducalOut",  "UB_FiducalIn",   "UB_FiducalDis",
    "UB_FitOut",       "UB_FitIn",       "UB_FitDis",       "UB_MagPlusOut",  "UB_MagPlusIn",   "UB_MagPlusDis",
    "UB_MagMinusOut",  "UB_MagMinusIn",  "UB_MagMinusDis",  "UB_FitAreaOut",  "UB_FitAreaIn",   "UB_FitAreaDis",
    "UB_PanOut",       "UB_PanIn",       "UB_PanDis",       nullptr,          nullptr,          nullptr,
};

// The 0x2000 bit means Ctrl: 0x2053 is the ^S of the Select Items label. The eight arrow entries
// are the plain arrows followed by the same arrows with the 0x4000 bit. Other tables refer to keys
// by their position here, so inserting a code in the middle moves every later index.
const int CalibUI::kKeyCodes[] = {0x25,   0x27,   0x26,   0x28,   0x4025, 0x4027, 0x4026, 0x4028, 0x2053, 0x2031,
                                  0x2032, 0x2033, 0x2034, 0x2046, 0x2049, 0x204F, 0x2041, 0x2048, 0x2E,   0x2044,
                                  0x205A, 0x2057, 0x2073, 0x70};

// Matches kKeyCodes entry by entry. Index 13 is 0x2046, Ctrl+F, and runs markFiducialsMode;
// indices 21 and 22 both close the photograph window.
const ViewHandler CalibUI::kKeyHandlers[] = {
    H(&ProjectView::CursorLeft),      H(&ProjectView::CursorRight),    H(&ProjectView::CursorUp),
    H(&ProjectView::CursorDown),      H(&ProjectView::CursorLeft),     H(&ProjectView::CursorRight),
    H(&ProjectView::CursorUp),        H(&ProjectView::CursorDown),     H(&CalibView::selectItemsMode),
    H(&CalibView::markPoint1Mode),    H(&CalibView::markPoint2Mode),   H(&CalibView::markPoint3Mode),
    H(&CalibView::markPoint4Mode),    H(&CalibView::markFiducialsMode), H(&CalibView::zoomInMode),
    H(&CalibView::zoomOutMode),       H(&CalibView::zoomAreaMode),     H(&CalibView::panMode),
    H(&CalibView::deleteSelection),   H(&CalibView::zoomToFit),        H(&CalibView::Undo),
    H(&CalibView::closePhotoWindow),  H(&CalibView::closePhotoWindow), H(&CalibView::helpContents),
    nullptr,
};

void CalibUI::RegisterCalibMenu() {
  using Item = MenuResourceItem;
  // Items carry only labels here. Their ids and handlers come from kMenuIds and kMenuHandlers by
  // position, so items and separators must keep the order of those tables.
  RegisterMenuResource(
      "MENU_1",
      {{
          Item::Popup("&File", {Item::Command("&Create New Camera"), Item::Command("Open &Existing Camera"),
                                Item::Command("&Save Camera"), Item::Command("Save Camera &as..."), Item::Separator(),
                                Item::Command("&New Calibration Project..."),
                                Item::Command("&Open Calibration Project..."), Item::Command("Save Project"),
                                Item::Command("Save Project as..."), Item::Separator(),
                                Item::Command("&Open Photograph..."), Item::Command("Photograph &Import..."),
                                Item::Separator(), Item::Command("E&xit")}),
          Item::Popup("&Edit", {Item::Command("&Undo"), Item::Separator(), Item::Command("&Delete"),
                                Item::Command("Select &All"), Item::Separator(),
                                Item::Command("&Select Items\t^S")}),
          Item::Popup("&Marking", {Item::Command("Mark Point &1\t^1"), Item::Command("Mark Point &2\t^2"),
                                   Item::Command("Mark Point &3\t^3"), Item::Command("Mark Point &4\t^4"),
                                   Item::Separator(), Item::Command("Mark &Fiducials\t^F"), Item::Separator(),
                                   Item::Command("&Image Enhance...")}),
          Item::Popup("&Calibration", {Item::Command("Camera &Info..."), Item::Command("Set &Scale..."),
                                       Item::Command("&Calibrate..."), Item::Command("Calibration &Results...")}),
          Item::Popup("&Window", {Item::Command("Zoom To &Fit\t^D"), Item::Command("Zoom &Out\t^O"),
                                  Item::Command("Zoom &In\t^I"), Item::Command("Zoom To &Area\t^A"),
                                  Item::Command("&Pan\t^H")}),
          Item::Popup("&Help", {Item::Command("&Using Camera Calibrator..."), Item::Command("Help &Search..."),
                                Item::Separator(), Item::Command("&About...")}),
      }});
}

CalibUI::CalibUI(const char* menuName, const ViewHandler* menuHandlers, const ViewHandler* toolBarHandlers,
                 ProjectView* client, const ViewHandler* keyHandlers)
    : StateUIManager(menuName, menuHandlers, toolBarHandlers, client, kKeyCodes, keyHandlers) {
  // The menu resource is registered before the menu bar is created from its name.
  RegisterCalibMenu();
  uiManager->CreateMenuBar(menuName, menuHandlers, kMenuIds);
  uiManager->SetMenuHelpTexts(kMenuHelpIds);
  // Undo, Delete and the help command have no key in their labels, so it is added here from the
  // key table, which keeps the shown key and the bound key the same.
  for (const auto& [id, key] : kMenuKeys) uiManager->ShowMenuKey(id, QtKeyFromKeyCode(kKeyCodes[key]));
  GreyMenus();
  // Without handlers no tool bar is made, which is why ShowMode checks for one.
  if (toolBarHandlers) {
    uiManager->CreateToolBar(kToolBarNames, toolBarHandlers, kToolBarGaps, kToolBarSizes, kToolBarHeight,
                             kModeGroup);
    // Starts at 2 because creating and opening a camera, buttons 0 and 1, need nothing to be open.
    for (int i = 2; i < kToolBarButtons; ++i) uiManager->EnableToolBarButton(i, 0);
    for (int i = 0; i < 4; ++i) uiManager->SetToolBarButtonMomentary(i, 1);
    // The mode buttons stay down when pressed. This loop also covers Zoom To Fit, so the line
    // after it has to follow and make that button momentary again: it is an action, not a mode.
    for (int i = 4; i < kToolBarButtons; ++i) uiManager->SetToolBarButtonMomentary(i, 0);
    uiManager->SetToolBarButtonMomentary(kFitButton, 1);
    uiManager->SetToolBarHelpTexts(kToolBarIds);
  }
  // These keys and the help key are bound once here; UpdateUI does not switch them off.
  for (int i = 0; i < kAlwaysBoundKeys; ++i) EnableAccelerator(1, i);
  EnableAccelerator(1, kHelpKey);
  Refresh();
}

CalibUI::~CalibUI() = default;

// The order matters: the whole bar goes grey first, then the exceptions come back.
void CalibUI::GreyMenus() {
  uiManager->EnableMenuBar(0);
  for (int id : kAlwaysAvailable) uiManager->EnableMenuCommand(id, 1);
}

// Sets each state from scratch, so it can run after any change. With no camera, project or active
// window it greys everything that depends on them and stops. Otherwise the camera, project and
// window parts run in turn, and undo comes last.
void CalibUI::UpdateUI() {
  auto* view = dynamic_cast<CalibView*>(appView);
  if (!view) return;
  if (!view->GetCamera() && !view->GetProject() && !view->GetActiveMdiView()) {
    GreyMenus();
    // The buttons and keys go with their commands: none of them has anything to work on.
    for (int i = kSaveCameraButton; i < kToolBarButtons; ++i) uiManager->EnableToolBarButton(i, 0);
    for (int index : kWindowKeys) EnableAccelerator(0, index);
    for (int index : kCloseKeys) EnableAccelerator(0, index);
    EnableAccelerator(0, kFiducialKey);
    EnableAccelerator(0, kUndoKey);
    return;
  }
  UpdateCamera(view);
  UpdateProject(view);
  UpdatePhotographWindow(view);
  ChangeAgent* agent = view->GetChangeAgent();
  // A missing change agent counts as nothing to undo, and so does an empty one.
  const int undo = agent && !agent->IsEmpty() ? 1 : 0;
  uiManager->EnableMenuCommand(121, undo);
  EnableAccelerator(undo, kUndoKey);
}

void CalibUI::UpdateCamera(CalibView* view) {
  const int hasCamera = view->GetCamera() ? 1 : 0;
  // Camera information, saving under a new name and starting a calibration project all need a
  // camera.
  for (int id : {161, 111, 101}) uiManager->EnableMenuCommand(id, hasCamera);
  uiManager->EnableToolBarButton(kSaveCameraButton, hasCamera);
  // Without a camera there is nothing to save, whatever file the last one came from.
  uiManager->EnableMenuCommand(110, hasCamera && view->GetCameraPath() ? 1 : 0);
}

// Later lines deliberately override earlier ones, so their order has to stay.
void CalibUI::UpdateProject(CalibView* view) {
  Project* project = view->GetProject();
  if (project) {
    for (int id : {103, 104, 112}) uiManager->EnableMenuCommand(id, 1);
    // Setting the scale and calibrating need both control points 1 and 4 in the project; with only
    // one of them, both commands stay grey.
    const int controlPoints =
        calib3::FindControlPoint(*project, 1) && calib3::FindControlPoint(*project, 4) ? 1 : 0;
    uiManager->EnableMenuCommand(162, controlPoints);
    uiManager->EnableMenuCommand(163, controlPoints);
    uiManager->EnableMenuCommand(164, view->HasCalibrationResults() ? 1 : 0);
    // Overrides the 1 from the loop above: a project without a display name can only be saved with
    // Save Project as.
    uiManager->EnableMenuCommand(103, view->GetDisplayName() ? 1 : 0);
    PhotoCollection* photos = project->GetPhotoCollection();
    // A project with no photo collection is treated like one where the count is 0.
    const int stations = photos && photos->CountPhotographsWithStation(0) > 0 ? 1 : 0;
    uiManager->EnableMenuCommand(107, stations);
    uiManager->EnableToolBarButton(kOpenPhotoButton, stations);
  } else {
    for (int id : {103, 104, 112, 162, 163, 164, 107}) uiManager->EnableMenuCommand(id, 0);
    uiManager->EnableToolBarButton(kOpenPhotoButton, 0);
  }
  // Comes after the branches so that it has the last word. With film that has no fiducials,
  // importing and calibrating go off even if the control points had just enabled them.
  Camera* camera = project ? project->GetCamera() : nullptr;
  if (camera && camera->IsNoFiducialFilm()) {
    uiManager->EnableMenuCommand(112, 0);
    uiManager->EnableMenuCommand(163, 0);
  }
}

void CalibUI::UpdatePhotographWindow(CalibView* view) {
  QMdiSubWindow* active = view->GetActiveMdiView();
  PhotoWindows* windows = view->GetPhotoWindows();
  // An active window that the photograph windows do not know counts as none. The test also
  // guarantees that windows is not null wherever marking is true further down.
  const bool photoWindow = active && windows && windows->Find(active);
  for (int index : kCloseKeys) EnableAccelerator(photoWindow ? 1 : 0, index);
  // For a minimised photograph window the close keys stay on, while marking, zooming and selecting
  // go off.
  const bool marking = photoWindow && !active->isMinimized();
  const int on = marking ? 1 : 0;
  for (int id : kWindowCommands) uiManager->EnableMenuCommand(id, on);
  for (int index : kWindowButtons) uiManager->EnableToolBarButton(index, on);
  for (int index : kWindowKeys) EnableAccelerator(on, index);
  // Delete also needs a selection. HasSelection is asked only when marking is true, so it never
  // gets a null window.
  uiManager->EnableMenuCommand(122, marking && windows->HasSelection(active) ? 1 : 0);
  Camera* camera = view->GetProject() ? view->GetProject()->GetCamera() : nullptr;
  // The fiducial command, button and key go together: they need a usable photograph window and a
  // project camera that has fiducials.
  const int fiducials = marking && camera && camera->HasFiducials() ? 1 : 0;
  uiManager->EnableMenuCommand(146, fiducials);
  uiManager->EnableToolBarButton(kFiducialButton, fiducials);
  EnableAccelerator(fiducials, kFiducialKey);
}

void CalibUI::ShowMode(int mode) {
  // Maps a mode number to its button. The table skips button 10, Zoom To Fit, so mode 6 presses
  // button 11. The last two are swapped: mode 8 presses 14, Pan, and mode 9 presses 13, Zoom To
  // Area.
  static const int kModeButtons[] = {4, 5, 6, 7, 8, 9, 11, 12, 14, 13};
  if (!uiManager->GetToolBar()) return;
  // A mode outside 0 to 9 falls back to button 4, Select Items, which also keeps the index within
  // the table.
  uiManager->PressToolBarButton(mode >= 0 && mode <= 9 ? kModeButtons[mode] : 4);
}
