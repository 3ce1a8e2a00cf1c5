#pragma once

// The base of every dialog: built from a named dialog template (DialogTemplate.h),
// each control a child named "id<N>" after its resource id; one light grey
// background for the dialog and its plain controls; up to ten recessed panels where
// the template has placeholder frames; child windows placed over placeholders; and
// centring on the screen or over the parent.
//
// The pattern of a dialog:
//
//   ScaleDlg::ScaleDlg(QWidget* parent) : KarvinDialog("ScaleDlg", parent) {
//     distance = Control<QLineEdit>(101);
//     OnClicked(1, [this] { return Ok(); });      // handlers return an int
//     OnClicked(2, [this] { return Cancel(); });
//     MakePanels(200, 2);
//     ApplyBackground();
//   }
//   ScaleDlg dialog(view);
//   if (dialog.Run() == 1) ... read the outcome from the dialog ...
//
// The constructor only builds the dialog; Run() runs it modally. Tests never call
// Run() on a real loop: they drive the dialog directly, or install a RunHook that
// stands in for the modal loop.

#include <QBrush>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tarquil/framework/DialogTemplate.h"
#include "platform/classlib/VObject.h"

class QPaintEvent;
class QResizeEvent;

class KarvinDialog : public QDialog, public VObject {
  VCLASS_DECLARE(KarvinDialog);

 public:
  static constexpr int kNumShades = 10;

  // An empty dialog without template or parent (the class record's instance).
  KarvinDialog();
  // Built from the template registered under resourceName. A missing template raises
  // std::bad_alloc, as when the window cannot be made.
  KarvinDialog(const char* resourceName, QWidget* parent);
  // Built from a template given directly (its name becomes the object name).
  KarvinDialog(const DialogTemplate& dialogTemplate, QWidget* parent);
  // An empty dialog of the rectangle in dialog units (position relative to the parent).
  KarvinDialog(int x, int y, int width, int height, QWidget* parent,
               Qt::WindowFlags style = Qt::Dialog);
  ~KarvinDialog() override;

  // The control with that resource id, or null.
  QWidget* Item(int id) const;
  template <class T>
  T* Control(int id) const {
    return qobject_cast<T*>(Item(id));
  }
  // The object name of a control: "id<N>".
  static QString IdName(int id);
  // Adds one control of a template item (controls of a template are made so).
  QWidget* AddControl(const DialogItem& item);
  // Fits the dialog units to the controls again, once they hold their contents (a
  // drop-down list needs the width of its longest entry): the controls, the panels
  // and the dialog grow alike. Before placeInPlaceholder.
  void FitToContents();

  // Callbacks, each run guarded (a memory exception shows the low-memory report, other
  // exceptions of the framework are dropped). OnClicked: push buttons, check boxes,
  // radio buttons. OnChanged: edit text changed, combo or list selection changed,
  // scroll bar value changed.
  void OnClicked(int id, std::function<int()> handler);
  void OnChanged(int id, std::function<int()> handler);
  // Runs work with the guard of the callbacks; returns its value, or 0 when it threw.
  static int Guarded(const std::function<int()>& work);

  // Runs the dialog modally and returns the result given to EndDialog (0 when closed
  // otherwise). With a run hook installed, the hook runs instead of the modal loop.
  int Run();
  void EndDialog(int result);
  int Result() const { return result(); }
  using RunHook = std::function<int(KarvinDialog&)>;
  // Installs hook (empty: the real modal loop) and returns the previous one.
  static RunHook SetRunHook(RunHook hook);

  // Panels over the placeholders firstId .. firstId + count - 1 (count <= kNumShades).
  void MakePanels(int firstId, int count);
  int PanelCount() const { return panelCount; }
  // Panel i's rectangle in client pixels, or nothing.
  std::optional<QRect> Panel(int i) const;
  // Position and size of a control in client pixels; hides it.
  void MeasurePlaceholder(int id, int& x, int& y, int& width, int& height);
  // Draws the panels as sunken boxes (from paintEvent).
  void DrawPanels(QPainter& painter) const;

  void ApplyBackground();
  void ApplyBackgroundTo(QWidget* control);
  bool HasBackground() const { return background != nullptr; }
  static QColor LightGrey() { return QColor(192, 192, 192); }

  // Puts window over placeholder id; it keeps its place relative to the dialog's size.
  void placeInPlaceholder(int id, QWidget* window);
  // The icon of every dialog made afterwards, and of this one; nothing when the
  // resource picture (":/<iconName>") does not load.
  void SetDialogIcon(const char* iconName);

  void centreOnScreen();
  void centreOnParent();
  // The positions the two compute.
  static QPoint CentredOnScreen(QSize screen, QSize dialog);
  static QPoint CentredOnParent(QRect parentClient, QSize dialog);

  // The help topic whose keyword is string stringId, on this dialog.
  void ShowHelpKeyword(int stringId);

  // Dialog units of this dialog in pixels: those of its font, or for a dialog built
  // from a template, as large as its controls need to show whole.
  int UnitsX(int units) const;
  int UnitsY(int units) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Build(const DialogTemplate& dialogTemplate);
  void FitUnits();
  void Place(const DialogItem& item, QWidget* control);

  std::vector<std::pair<DialogItem, QPointer<QWidget>>> made;  // the template's controls
  int templateWidth = 0, templateHeight = 0;                    // dialog units
  int firstPanel = 0;

  int unitX = 0;  // eighths of a pixel per 4 horizontal units; 0: the font's
  int unitY = 0;  // eighths of a pixel per 8 vertical units; 0: the font's

  int panelCount = 0;
  std::unique_ptr<QRect> pShade[kNumShades];
  std::unique_ptr<QBrush> background;
  std::vector<std::pair<QPointer<QWidget>, QRectF>> placed;  // window, fractions of the client size
  class QButtonGroup* radioGroup = nullptr;
};
VCLASS_EXTERN(KarvinDialog);
VCLASS_EXTERN(VDialog);
