#pragma once

// The start-up window: the product and maker logos in recessed panels, on a frame
// without caption. It shows itself at construction and hides itself after six
// seconds. A click holds it: it stays up, modal, until the next click.
//
//   splash = new Splash(view);      // stays with the view that made it
//   view->showMaximized();

#include "Tarquil/framework/KarvinDialog.h"

class BitMapView;
class QMouseEvent;
class QTimer;

class Splash : public KarvinDialog {
  VCLASS_DECLARE(Splash);

 public:
  static constexpr int kShowMilliseconds = 6000;

  explicit Splash(QWidget* parent);
  ~Splash() override;

  // Stops and forgets the self-close timer, then hides the splash.
  void Close();

  int IsHeld() const { return held; }
  // The self-close timer while it runs, else null.
  QTimer* GetTimer() const { return timer; }
  BitMapView* GetProductLogo() const { return productLogo; }
  BitMapView* GetCompanyLogo() const { return companyLogo; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int held = 0;
  QTimer* timer = nullptr;  // a child; deleted later once forgotten
  BitMapView* productLogo = nullptr;
  BitMapView* companyLogo = nullptr;
};
VCLASS_EXTERN(Splash);
