#pragma once

// A tool-bar button drawn from three bitmap resources: released, pressed and (optional)
// disabled. A momentary button springs back and fires when released; a latching one
// toggles and fires when pressed. Its help text is shown in the status line while the
// pointer is over it (through the hover callback) and is its tooltip: the part after a
// newline when the text has one ("prompt\ntooltip"), else the whole text.
//
//   const char* names[3] = {"UB_OneOut", "UB_OneIn", "UB_OneDis"};
//   auto* b = new ResourceButton(names, QRect(0, 1, 24, 22), ribbon);
//   b->SetMomentary(0);
//   b->SetClickCallback([](ResourceButton* b) { ... });

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/classlib/VObject.h"

class ResourceButton : public QWidget, public VObject {
  VCLASS_DECLARE(ResourceButton);

 public:
  using ClickMethod = std::function<void(ResourceButton* button)>;
  // flag 1 when the pointer enters, 0 when it leaves.
  using HoverMethod = std::function<void(ResourceButton* button, int flag)>;

  // names: released, pressed and disabled bitmap (the third may be null: no disabled
  // image). Starts released, enabled and momentary.
  ResourceButton(const char* const names[3], const QRect& frame, QWidget* parent);
  ~ResourceButton() override;

  // The class library's events, in the button's own pixels. Both answer 0 when the
  // event is not the button's (outside it; an up without a pressed image).
  int LeftButtonDown(int x, int y);
  int LeftButtonUp(int x, int y);
  void MouseEnters();
  void MouseLeaves();

  // Nothing for a button without a disabled bitmap.
  void Enable(int flag);
  // Shows the released image (a disabled button: the disabled one), without firing.
  void Release();
  // Shows the pressed image, without firing.
  void Press();

  int IsPressed() const { return currentBitmap == &pressedBitmap; }
  int IsReleased() const { return currentBitmap == &releasedBitmap; }
  int IsEnabled() const { return !disabled; }
  int IsMomentary() const { return momentary; }
  void SetMomentary(int flag) { momentary = flag; }
  void SetClickCallback(ClickMethod method) { clickMethod = std::move(method); }
  void SetHoverCallback(HoverMethod method) { hoverMethod = std::move(method); }
  const std::string& GetHelpText() const { return helpText; }
  void SetHelpText(std::string text);
  const QImage* GetCurrentBitmap() const { return currentBitmap; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Show(const QImage* bitmap);
  void Fire();

  int momentary = 1;
  const QImage* currentBitmap = nullptr;
  QImage disabledBitmap;  // null image: none
  bool hasDisabledBitmap = false;
  QImage pressedBitmap;
  QImage releasedBitmap;
  HoverMethod hoverMethod;
  int disabled = 0;
  ClickMethod clickMethod;
  std::string helpText;
  bool pointerOutside = true;
};
VCLASS_EXTERN(ResourceButton);
