#pragma once

// What an image view shows of its image, without the window: the zoom, the source
// rectangle and the conversions between three coordinate systems:
//   window  - pixels of the view's client area, origin top left;
//   image   - pixels of the image shown (perhaps a reduced copy of the photograph);
//   logical - the same picture measured in the logical size set by the owner (a
//             photograph window sets the full-resolution size, so logical points are
//             full-resolution pixels while a reduced image is on screen).
// The zoom num / den is image pixels per window pixel: 2/2 one to one, 4/2 half size,
// 2/4 double size.
//
//   ImageGeometry g;
//   g.SetImageSize(640, 480);
//   g.SetClientSize(300, 200);
//   g.CreateSourceRect();          // (0, 0, 300, 200)
//   g.SetZoom(4, 2, 300, 200);     // (0, 0, 600, 400)
//
// Without a source rectangle (an image that could not be had) zoom, scrolling and
// resizing do nothing.

#include "platform/classlib/VRectangle.h"

class ImageGeometry {
 public:
  // The view's rounding to whole pixels: 1 is added only when the fraction exceeds
  // 0.5 (10.5 gives 10, 10.51 gives 11).
  static int RoundPixels(double value);

  void SetImageSize(int width, int height);
  int GetImageWidth() const { return imageWidth; }
  int GetImageHeight() const { return imageHeight; }
  bool HasImage() const { return hasImage; }
  void ClearImage() { hasImage = false; }

  // The client size; no other change (see Resized).
  void SetClientSize(int width, int height);
  int GetClientWidth() const { return clientWidth; }
  int GetClientHeight() const { return clientHeight; }

  // The source rectangle (0, 0, client width, client height).
  void CreateSourceRect();
  bool HasSourceRect() const { return hasSource; }
  const VRectangle& GetSourceRect() const { return sourceRect; }
  void GetSourceRect(int& left, int& top, int& width, int& height) const;
  void GetSourceOrigin(int& left, int& top) const;
  void GetSourceCentre(int& x, int& y) const;
  // 0 when the source rectangle is the whole image; 1 otherwise and without image or
  // source rectangle.
  int ShowsPartOfImage() const;

  // Nothing without an image or source rectangle. The source size becomes the client
  // size times num / den, limited to the image; a parent wider (higher) than the
  // client gives the whole image width (height); left and top keep the rectangle in
  // the image.
  void SetZoom(int num, int den, int parentWidth, int parentHeight);
  void GetZoom(int& num, int& den) const;
  int GetZoomNum() const { return zoomNum; }
  int GetZoomDen() const { return zoomDen; }
  // Negative left or top becomes 0; width and height are not limited.
  void SetSourceRect(int left, int top, int width, int height);
  void SetSourceSize(int width, int height);
  // Left and top limited to keep the current size inside the image (not below 0).
  void SetOrigin(int left, int top);
  // The centre of the source rectangle as near (x, y) as the image allows.
  void CentreOn(int x, int y);
  // The left (top) edge at position / range of the free width (height); true when it
  // moved.
  bool ScrollHorizontal(int position, int range);
  bool ScrollVertical(int position, int range);
  // The whole image's size in window pixels at the zoom.
  void GetImageSizeInWindow(double& width, double& height) const;
  // The client size the window should take for the fit: the image's size in window
  // pixels where it is smaller than the maximum, else the maximum.
  void FitWindowToImage(int& maxWidth, int& maxHeight) const;
  // A new client size: the source rectangle resized for it at the zoom.
  void Resized(int width, int height);

  void SetLogicalSize(int width, int height);
  int GetLogicalWidth() const { return logicalWidth; }
  int GetLogicalHeight() const { return logicalHeight; }
  void RecomputeTransform();

  enum Kind { imageToWindow = 0, windowToImage = 1, logicalToWindow = 2, windowToLogical = 3 };
  // Any other kind leaves the outputs unchanged.
  void ConvertPoint(double inX, double inY, double& outX, double& outY, int kind) const;
  // The same rounded, each output floor(value + 0.5).
  void ConvertPointRounded(int inX, int inY, int& outX, int& outY, int kind) const;

  double GetImageScaleX() const { return imageScaleX; }
  double GetImageScaleY() const { return imageScaleY; }

 private:
  void SizeForZoom(int parentWidth, int parentHeight, bool parentRule);

  bool hasImage = false;
  int imageWidth = 0;
  int imageHeight = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  bool hasSource = false;
  VRectangle sourceRect;
  int zoomNum = 2;
  int zoomDen = 2;
  int logicalWidth = 1;
  int logicalHeight = 1;
  double logicalScaleX = 1.0;
  double logicalScaleY = 1.0;
  double logicalOriginX = 0.0;
  double logicalOriginY = 0.0;
  double imageScaleX = 1.0;
  double imageScaleY = 1.0;
  double sourceOriginX = 0.0;
  double sourceOriginY = 0.0;
};
