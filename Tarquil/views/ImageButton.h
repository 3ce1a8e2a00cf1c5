#pragma once

// A thumbnail button: the reduced copy (level 1 of the reduced-image cache) of one
// photograph, 2 pixels inside a frame that shows the highlight, with the photograph's
// number in the top-left corner.
//
//   auto* button = new ImageButton(group, "/photos/grid01.jpg", 3);  // may throw
//
// An unreadable photograph shows message 404 and throws the FileException on.

#include <memory>

#include "platform/classlib/VString.h"
#include "Tarquil/views/HighlightButton.h"

class BitMapView;
class Image;
class QImage;
class QLabel;

class ImageButton : public HighlightButton {
  VCLASS_DECLARE(ImageButton);

 public:
  ImageButton();
  // The button in parent at (0, 0), sized to the thumbnail plus 4 pixels, showing the
  // thumbnail of fileName (none when fileName is null) and the number.
  ImageButton(QWidget* parent, const char* fileName, int photoNumber);
  ~ImageButton() override;
  // The button of a photograph whose image cannot be read: the name and number with a
  // crossed box of kPlaceholderWidth x kPlaceholderHeight instead of the thumbnail.
  static ImageButton* MakePlaceholder(QWidget* parent, const char* fileName, int photoNumber);
  static constexpr int kPlaceholderWidth = 80;
  static constexpr int kPlaceholderHeight = 60;
  int IsPlaceholder() const { return placeholder; }

  // Replaces the thumbnail by that of fileName.
  void LoadImage(const char* fileName);
  // Makes the child that shows the thumbnail, once there is a thumbnail.
  void BuildThumbView();
  // Shows n in the corner label (20 pixels wide from 10 on); n <= 0 shows none.
  void SetNumber(int n);
  const VString& GetFileName() const { return fileName; }
  int GetNumber() const { return photoNumber; }
  // 1 / -1 / 0 as this number is greater than, smaller than or equal to other's; 0 when
  // other is not an ImageButton.
  int CompareNumbers(const VObject* other) const;

  void Press() override;

  Image* GetThumbnail() const { return thumbnail.get(); }
  QLabel* GetNumberLabel() const { return numberLabel; }
  BitMapView* GetThumbView() const { return imageView; }
  int GetThumbWidth() const { return thumbWidth; }
  int GetThumbHeight() const { return thumbHeight; }

  // The image as a 32-bit bitmap (grey and palette images through their palette).
  static QImage ToBitmap(Image& image);

 protected:
  // Only the frame: the thumbnail is never blanked.
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* numberLabel = nullptr;  // child, owned through Qt
  int photoNumber = 0;
  BitMapView* imageView = nullptr;  // child, owned through Qt
  int thumbHeight = 0;
  int thumbWidth = 0;
  std::unique_ptr<Image> thumbnail;
  VString fileName;
  int placeholder = 0;
};

VCLASS_EXTERN(ImageButton);
