#pragma once

// A child window that shows one Image, or a rectangle of it (the source rectangle),
// scaled into its client area at a zoom of num / den image pixels per window pixel.
// The geometry (zoom, source rectangle, conversions between window, image and logical
// coordinates) is ImageGeometry's; this window draws and collects repaint requests.
//
// After construction the view defers its updates: the owner refreshes it (collected)
// and then calls SetDeferUpdates(0), which paints. A pan defers again until it has been
// still for a while (the photo view's pan timer).
//
// The view is transparent for the mouse, so mouse input goes to the parent, which
// converts it. Drawing happens only in paintEvent: the image, then the exclusive-or
// overlays added with AddOverlay.

#include <vector>

#include <QWidget>

#include "Tarquil/numerics/Point2DDouble.h"
#include "Tarquil/views/ImageGeometry.h"
#include "Tarquil/views/UpdateDeferral.h"
#include "platform/classlib/VObject.h"

class Image;
class QPainter;
class XorOverlay;

class ImageView : public QWidget, public VObject {
  VCLASS_DECLARE(ImageView);

 public:
  ImageView();
  // The view on frame in parent, showing image (not owned). Asks the image for its
  // pixels (loading the file); with pixels the source rectangle is (0, 0, client size).
  // An unreadable file shows message 503 and the FileException passes on.
  ImageView(const QRect& frame, QWidget* parent, int style, Image* image);
  ~ImageView() override;

  // --- image ---
  void SetImage(Image* image);
  Image* GetImage() const { return image; }
  // Shows newImage, from its own pixels, instead of the current one; the source
  // rectangle stays where the new image allows.
  void ReplaceImage(Image* newImage);

  // --- zoom and source rectangle (nothing without a source rectangle) ---
  virtual void SetZoom(int num, int den, int parentWidth, int parentHeight);
  void GetZoom(int& num, int& den) const { imageGeometry.GetZoom(num, den); }
  void SetSourceRect(int left, int top, int width, int height);
  void SetSourceSize(int width, int height);
  void GetSourceRect(int& left, int& top, int& width, int& height) const {
    imageGeometry.GetSourceRect(left, top, width, height);
  }
  void GetSourceOrigin(int& left, int& top) const { imageGeometry.GetSourceOrigin(left, top); }
  void GetSourceCentre(int& x, int& y) const { imageGeometry.GetSourceCentre(x, y); }
  int ShowsPartOfImage() const { return imageGeometry.ShowsPartOfImage(); }
  virtual void SetOrigin(int left, int top);
  virtual void RecomputeTransform();
  virtual void CentreOn(int x, int y);
  // position / range of the free height (width); a move refreshes the view.
  virtual void ScrollVertical(int position, int range);
  virtual void ScrollHorizontal(int position, int range);
  void GetImageSizeInWindow(double& width, double& height) const {
    imageGeometry.GetImageSizeInWindow(width, height);
  }
  // Resizes the window (keeping its position) to the image's size in window pixels
  // where that is smaller than the maximum, else to the maximum.
  void FitWindowToImage(int maxWidth, int maxHeight);

  // --- coordinates ---
  void SetLogicalSize(int width, int height);
  void ConvertPoint(const double& inX, const double& inY, double& outX, double& outY, int kind) const {
    imageGeometry.ConvertPoint(inX, inY, outX, outY, kind);
  }
  void ConvertPointRounded(const int& inX, const int& inY, int& outX, int& outY, int kind) const {
    imageGeometry.ConvertPointRounded(inX, inY, outX, outY, kind);
  }
  void WindowToImage(const Point2DDouble& windowPoint, Point2DDouble& imagePoint) const;
  void WindowToLogical(const Point2DDouble& windowPoint, Point2DDouble& logicalPoint) const;
  void LogicalToWindow(Point2DDouble& point) const;
  // This view when the global screen point lies in its client area, else null.
  ImageView* ViewAtScreenPoint(int screenX, int screenY);
  const ImageGeometry& GetGeometry() const { return imageGeometry; }

  // --- palette (true-colour screens: only the flags are kept) ---
  void SetUsePalette(int flag) { usePalette = flag; }
  int GetUsePalette() const { return usePalette; }
  void RefreshPalette() {}
  // 0 draws the source rectangle scaled (the only mode used); 1 is kept but drawn alike.
  void SetDisplayMode(int mode) { displayMode = mode; }

  // --- updates ---
  // Ending the deferral repaints what was collected, at once.
  void SetDeferUpdates(int flag);
  bool IsDeferring() const { return deferral.IsDeferring(); }
  // The whole window (collected while deferring).
  virtual void Refresh();
  // A rectangle of window pixels (collected while deferring; empty ones ignored).
  virtual void Invalidate(const VRectangle& rect, bool updateNow = false);

  // Overlays are not owned; they are drawn in the order added.
  void AddOverlay(XorOverlay* overlay);
  void RemoveOverlay(XorOverlay* overlay);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The whole paint; the image view draws its image and then its overlays.
  virtual void PaintView(QPainter& painter);
  // The image's source rectangle scaled into the client area.
  void DrawImage(QPainter& painter);
  void DrawOverlays(QPainter& painter);
  // A new client size (from a resize event or from FitWindowToImage).
  virtual void ClientResized(int width, int height);

 private:
  void TakeImageSize();

  int usePalette = 0;
  int displayMode = 0;
  Image* image = nullptr;
  ImageGeometry imageGeometry;
  UpdateDeferral deferral;
  std::vector<XorOverlay*> overlays;
};

VCLASS_EXTERN(ImageView);
