/*
 * Shows a photograph's thumbnail, or a crossed box, inside the highlight frame with a number label
 * on top. LoadImage fetches the reduced image and its size, and BuildThumbView turns it into a
 * child widget through ToBitmap. paintEvent draws just the background, the placeholder box and the
 * frame, since the picture and the number are children that paint themselves.
 */
#include "Tarquil/views/ImageButton.h"

#include <cstdint>
#include <vector>

#include <QLabel>
#include <QPainter>

#include "platform/classlib/VPathString.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/images/BitMapView.h"
#include "Tarquil/images/Image.h"

VCLASS_DEFINE(ImageButton, HighlightButton)

namespace {
constexpr int kStringCannotOpen = 404;
}

ImageButton::ImageButton() = default;

ImageButton::ImageButton(QWidget* parent, const char* name, int number) {
  setParent(parent);
  // This comes before setGeometry because it sets the thumbnail size the geometry uses. When it
  // throws, the exception leaves the constructor.
  if (name) LoadImage(name);
  setGeometry(0, 0, thumbWidth + 4, thumbHeight + 4);
  numberLabel = new QLabel(this);
  numberLabel->setGeometry(2, 2, 10, 16);
  numberLabel->setAutoFillBackground(true);
  numberLabel->hide();
  BuildThumbView();
  SetNumber(number);
}

ImageButton::~ImageButton() = default;

ImageButton* ImageButton::MakePlaceholder(QWidget* parent, const char* name, int number) {
  // The null name keeps the constructor from trying to load the image. The button is then 4 x 4
  // pixels until the resize below.
  auto* button = new ImageButton(parent, nullptr, number);
  button->fileName = name;
  button->placeholder = 1;
  button->thumbWidth = kPlaceholderWidth;
  button->thumbHeight = kPlaceholderHeight;
  button->resize(kPlaceholderWidth + 4, kPlaceholderHeight + 4);
  return button;
}

void ImageButton::LoadImage(const char* name) {
  thumbnail.reset();
  // The old view goes along with its thumbnail. BuildThumbView does nothing while a view exists,
  // so it must be null before a new picture can be shown; LoadImage itself does not build one.
  delete imageView;
  imageView = nullptr;
  fileName = name;
  try {
    Image image(VPathString(name), 0);
    thumbnail.reset(image.GetThumbnailChip());
    // Thrown inside the try, so a missing thumbnail gets the same message and clean-up as a file
    // that cannot be opened.
    if (!thumbnail) throw FileException(FileException::invalidFile, name);
    thumbnail->GetSize(thumbWidth, thumbHeight);
  } catch (const FileException&) {
    thumbnail.reset();
    thumbWidth = thumbHeight = 0;
    WarnUser(kStringCannotOpen, VPathString(name).fileName().gets(), "image");
    throw;
  }
}

void ImageButton::BuildThumbView() {
  if (!thumbnail || imageView) return;
  auto* bitmap = new QImage(ToBitmap(*thumbnail));
  imageView = new BitMapView(QRect(2, 2, thumbWidth, thumbHeight), this, bitmap, nullptr);
  // Clicks reach the button through the picture.
  imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  imageView->show();
  // A child made later lies above its siblings, so the new picture would hide the number.
  if (numberLabel) numberLabel->raise();
}

void ImageButton::SetNumber(int n) {
  // The width changes only when the number crosses 10, which needs the old photoNumber: from 0 to
  // 12 the label grows to 20, from 12 to 5 it shrinks to 10. The label must already exist.
  if (n >= 10 && photoNumber < 10)
    numberLabel->resize(20, 16);
  else if (n < 10 && photoNumber >= 10)
    numberLabel->resize(10, 16);
  photoNumber = n;
  numberLabel->hide();
  if (n > 0) {
    numberLabel->setText(QString::number(n));
    numberLabel->raise();
    numberLabel->show();
  }
}

int ImageButton::CompareNumbers(const VObject* other) const {
  if (!other || !other->isA(ImageButtonCls)) return 0;
  const int theirs = static_cast<const ImageButton*>(other)->photoNumber;
  if (photoNumber > theirs) return 1;
  if (photoNumber < theirs) return -1;
  return 0;
}

void ImageButton::Press() {
  // The shared palette needs no refresh on true-colour screens.
  HighlightButton::Press();
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (placeholder) {
    const QRect box(2, 2, thumbWidth, thumbHeight);
    painter.setPen(palette().color(QPalette::Mid));
    // Qt draws the right side at x plus width. With x 2 and width 80, taking 1 off puts it at 81,
    // the box's last column.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
  }
  PaintFrame(painter);
}

QImage ImageButton::ToBitmap(Image& image) {
  int w = 0, h = 0;
  image.GetSize(w, h);
  // An empty image gives one black pixel, as a QImage of width or height 0 would be null.
  QImage out(w > 0 ? w : 1, h > 0 ? h : 1, QImage::Format_RGB32);
  out.fill(Qt::black);
  if (w <= 0 || h <= 0) return out;
  const bool colour = image.GetBitsPerPixel() == 24;
  const DisplayPalette* pal = colour ? nullptr : image.GetHPalette();
  std::vector<std::uint8_t> b(w), g(w), r(w);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    if (colour) {
      // Planes 0, 1 and 2 are used as blue, green and red. A row that cannot be read stays black.
      if (!image.GetRow(y, 0, b.data()) || !image.GetRow(y, 1, g.data()) || !image.GetRow(y, 2, r.data()))
        continue;
      for (int x = 0; x < w; ++x) line[x] = qRgb(r[x], g[x], b[x]);
    } else {
      if (!image.GetRow(y, 0, g.data())) continue;
      for (int x = 0; x < w; ++x) {
        const std::uint8_t v = g[x];
        // A value without a palette entry is shown as that grey level.
        line[x] = pal && v < pal->colours.size() ? pal->colours[v] : qRgb(v, v, v);
      }
    }
  }
  return out;
}
