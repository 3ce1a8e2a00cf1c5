/*
 * Maps between image, window and logical coordinates for a window that shows a rectangle of an
 * image. Zoom, scroll, centring and resize calls adjust the source rectangle, and
 * RecomputeTransform derives from it the origins and scales that ConvertPoint uses. SetImageSize
 * and SetClientSize only store their numbers, so the scales stay as they were until a later call
 * recomputes them.
 */
#include "Tarquil/views/ImageGeometry.h"

#include <cmath>

int ImageGeometry::RoundPixels(double value) {
  double whole;
  double fraction = std::modf(value, &whole);
  // Exactly half rounds down: 2.5 gives 2 and 2.6 gives 3. Negative values are cut toward zero, as
  // their fraction is never above 0.5.
  return int(whole) + (fraction > 0.5 ? 1 : 0);
}

void ImageGeometry::SetImageSize(int width, int height) {
  hasImage = true;
  imageWidth = width;
  imageHeight = height;
}

void ImageGeometry::SetClientSize(int width, int height) {
  clientWidth = width;
  clientHeight = height;
}

void ImageGeometry::CreateSourceRect() {
  hasSource = true;
  sourceRect.set(VRectangle::CornerDim, 0, 0, clientWidth, clientHeight);
  RecomputeTransform();
}

void ImageGeometry::GetSourceRect(int& left, int& top, int& width, int& height) const {
  left = sourceRect.left();
  top = sourceRect.top();
  width = sourceRect.width();
  height = sourceRect.height();
}

void ImageGeometry::GetSourceOrigin(int& left, int& top) const {
  left = sourceRect.left();
  top = sourceRect.top();
}

void ImageGeometry::GetSourceCentre(int& x, int& y) const {
  x = sourceRect.centreX();
  y = sourceRect.centreY();
}

int ImageGeometry::ShowsPartOfImage() const {
  // Without an image or a source rectangle the answer is 1 as well.
  if (!hasImage || !hasSource) return 1;
  return sourceRect.width() == imageWidth && sourceRect.height() == imageHeight ? 0 : 1;
}

void ImageGeometry::SizeForZoom(int parentWidth, int parentHeight, bool parentRule) {
  // The zoom counts image pixels per window pixel: 400 window pixels at 1/2 show 200 image pixels,
  // enlarged twice.
  int width = RoundPixels(double(clientWidth) * zoomNum / zoomDen);
  int height = RoundPixels(double(clientHeight) * zoomNum / zoomDen);
  if (width > imageWidth) width = imageWidth;
  if (height > imageHeight) height = imageHeight;
  // However large the zoom, a window shows at least one image pixel.
  if (width < 1 && clientWidth > 0 && imageWidth > 0) width = 1;
  if (height < 1 && clientHeight > 0 && imageHeight > 0) height = 1;
  if (parentRule) {
    // The window is narrower than its parent offers: the whole width is visible.
    if (parentWidth > clientWidth) width = imageWidth;
    if (parentHeight > clientHeight) height = imageHeight;
  }
  int left = sourceRect.left();
  int top = sourceRect.top();
  // Keeps the rectangle inside the image by moving it, not by cutting it: with an image 1000 wide
  // and a width of 200, left 900 becomes 800.
  if (left + width > imageWidth) left = imageWidth - width;
  if (top + height > imageHeight) top = imageHeight - height;
  SetSourceRect(left, top, width, height);
}

void ImageGeometry::SetZoom(int num, int den, int parentWidth, int parentHeight) {
  // Zero or negative terms are refused and the old zoom stays; zoomDen and zoomNum both serve as
  // divisors.
  if (!hasImage || !hasSource || num <= 0 || den <= 0) return;
  zoomNum = num;
  zoomDen = den;
  SizeForZoom(parentWidth, parentHeight, true);
}

void ImageGeometry::GetZoom(int& num, int& den) const {
  num = zoomNum;
  den = zoomDen;
}

void ImageGeometry::SetSourceRect(int left, int top, int width, int height) {
  // Only the left and top limits are applied here; keeping within the right and bottom edges is up
  // to the callers.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  hasSource = true;
  sourceRect.set(VRectangle::CornerDim, left, top, width, height);
  RecomputeTransform();
}

void ImageGeometry::SetSourceSize(int width, int height) {
  if (!hasSource) return;
  SetSourceRect(sourceRect.left(), sourceRect.top(), width, height);
}

void ImageGeometry::SetOrigin(int left, int top) {
  if (!hasSource) return;
  int width = sourceRect.width();
  int height = sourceRect.height();
  // The far edge is limited first and zero last, in SetSourceRect. A rectangle 150 wide on an
  // image 100 wide gets left -50 here and ends at 0.
  if (left > imageWidth - width) left = imageWidth - width;
  if (top > imageHeight - height) top = imageHeight - height;
  SetSourceRect(left, top, width, height);
}

void ImageGeometry::CentreOn(int x, int y) {
  if (!hasSource) return;
  int width = sourceRect.width();
  int height = sourceRect.height();
  int halfWidth = width / 2;
  int halfHeight = height / 2;
  // The near edge is tested second, so it wins when the rectangle is larger than the image. With
  // an image 1000 wide and a width of 200, x 950 becomes 900 and the view spans 800 to 1000.
  if (x + halfWidth > imageWidth) x = imageWidth - halfWidth;
  if (x - halfWidth < 0) x = halfWidth;
  if (y + halfHeight > imageHeight) y = imageHeight - halfHeight;
  if (y - halfHeight < 0) y = halfHeight;
  sourceRect.set(VRectangle::CenterDim, x, y, width, height);
  RecomputeTransform();
}

bool ImageGeometry::ScrollHorizontal(int position, int range) {
  if (!hasImage || !hasSource || range <= 0) return false;
  // The position is a share of the hidden width: image 1000, source 200 and position 50 of 100
  // give left 400. Working in double avoids integer division and overflow of the product. False
  // means that the view did not move.
  int left = int(double(imageWidth - sourceRect.width()) * position / range);
  if (left == sourceRect.left()) return false;
  SetSourceRect(left, sourceRect.top(), sourceRect.width(), sourceRect.height());
  return true;
}

bool ImageGeometry::ScrollVertical(int position, int range) {
  if (!hasImage || !hasSource || range <= 0) return false;
  int top = int(double(imageHeight - sourceRect.height()) * position / range);
  if (top == sourceRect.top()) return false;
  SetSourceRect(sourceRect.left(), top, sourceRect.width(), sourceRect.height());
  return true;
}

void ImageGeometry::GetImageSizeInWindow(double& width, double& height) const {
  if (!hasImage) return;
  // The inverse of the ratio in SizeForZoom: an image 1000 wide at 1/2 covers 2000 window pixels.
  width = double(imageWidth) * zoomDen / zoomNum;
  height = double(imageHeight) * zoomDen / zoomNum;
}

void ImageGeometry::FitWindowToImage(int& maxWidth, int& maxHeight) const {
  if (!hasImage) return;
  int width = RoundPixels(double(imageWidth) * zoomDen / zoomNum);
  int height = RoundPixels(double(imageHeight) * zoomDen / zoomNum);
  // The limits only ever shrink: if the image needs 600, a limit of 800 becomes 600 and one of 500
  // stays.
  if (width > 0 && width < maxWidth) maxWidth = width;
  if (height > 0 && height < maxHeight) maxHeight = height;
}

void ImageGeometry::Resized(int width, int height) {
  SetClientSize(width, height);
  if (!hasSource) return;
  if (!hasImage) {
    RecomputeTransform();
    return;
  }
  // The zoom is kept and the visible part changes with the window. The zeros are not used, since
  // the parent rule is off.
  SizeForZoom(0, 0, false);
}

void ImageGeometry::SetLogicalSize(int width, int height) {
  logicalWidth = width;
  logicalHeight = height;
  RecomputeTransform();
}

void ImageGeometry::RecomputeTransform() {
  if (!hasSource) return;
  // An empty client area or image has no scale; the last one stays.
  if (clientWidth <= 0 || clientHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return;
  // Nor has an empty source rectangle (the conversions would divide by zero).
  if (sourceRect.width() <= 0 || sourceRect.height() <= 0) return;
  double x = sourceRect.left();
  double y = sourceRect.top();
  sourceOriginX = x;
  sourceOriginY = y;
  logicalOriginX = double(logicalWidth) * x / imageWidth;
  logicalOriginY = double(logicalHeight) * y / imageHeight;
  // The scale comes from the actual rectangle, not from the zoom, because SizeForZoom may have
  // rounded or limited the size. With left 200, width 400, client 800, image 1000 and logical 500,
  // imageScaleX is 0.5, logicalOriginX 100 and logicalScaleX 0.25.
  imageScaleX = double(sourceRect.width()) / clientWidth;
  imageScaleY = double(sourceRect.height()) / clientHeight;
  logicalScaleX = double(logicalWidth) * imageScaleX / imageWidth;
  logicalScaleY = double(logicalHeight) * imageScaleY / imageHeight;
}

void ImageGeometry::ConvertPoint(double inX, double inY, double& outX, double& outY, int kind) const {
  switch (kind) {
    case imageToWindow:
      outX = (inX - sourceOriginX) / imageScaleX;
      outY = (inY - sourceOriginY) / imageScaleY;
      break;
    case windowToImage:
      outX = sourceOriginX + inX * imageScaleX;
      outY = sourceOriginY + inY * imageScaleY;
      break;
    case logicalToWindow:
      outX = (inX - logicalOriginX) / logicalScaleX;
      outY = (inY - logicalOriginY) / logicalScaleY;
      break;
    case windowToLogical:
      outX = inX * logicalScaleX + logicalOriginX;
      outY = inY * logicalScaleY + logicalOriginY;
      break;
    // An unknown kind leaves the outputs untouched.
    default:
      break;
  }
}

void ImageGeometry::ConvertPointRounded(int inX, int inY, int& outX, int& outY, int kind) const {
  // Checked before converting, as an unknown kind would otherwise write 0, 0 to the outputs. The
  // test relies on these two being the lowest and highest kinds.
  if (kind < imageToWindow || kind > windowToLogical) return;
  double x = 0, y = 0;
  ConvertPoint(inX, inY, x, y, kind);
  // Unlike RoundPixels, this rounds negative values to the nearest too, which points left of or
  // above the window need: -0.7 gives -1, and 2.5 gives 3.
  outX = int(std::floor(x + 0.5));
  outY = int(std::floor(y + 0.5));
}
