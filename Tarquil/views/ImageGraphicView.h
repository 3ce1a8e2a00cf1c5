#pragma once

// The image view of a marking view: besides the photograph it draws the marks of a
// display list and, while shown, one epipolar line. A paint draws, in this order, the
// image, the display list's exclusive-or rubber bands, the epipolar line, the marks,
// and last the view's other overlays (a rubber-band box). While the view defers its
// updates (during a pan) a paint draws nothing: the window keeps its scrolled pixels.
//
//   auto* view = new ImageGraphicView(frame, photoView, 0, image);
//   view->SetDisplayList(&list);         // not owned
//   view->SetEpipolarLine(&line);        // not owned
//   view->SetShowEpipolar(1);
//
// Scrolling, zooming, SetOrigin, CentreOn and resizing make the display list re-read
// the window positions of its marks (not while deferring, but scrolling).

#include "Tarquil/views/ImageView.h"

class DisplayList;
class EpipolarLine;

class ImageGraphicView : public ImageView {
  VCLASS_DECLARE(ImageGraphicView);

 public:
  ImageGraphicView();
  ImageGraphicView(const QRect& frame, QWidget* parent, int style, Image* image);
  ~ImageGraphicView() override;

  void SetDisplayList(DisplayList* list) { displayList = list; }
  DisplayList* GetDisplayList() const { return displayList; }
  // The flag only; the caller repaints.
  void SetShowEpipolar(int flag) { showEpipolar = flag; }
  int GetShowEpipolar() const { return showEpipolar; }
  void SetEpipolarLine(EpipolarLine* line) { epipolarLine = line; }
  EpipolarLine* GetEpipolarLine() const { return epipolarLine; }

  // The display list's full drawing into the paint in progress.
  void DrawMarks(QPainter& painter);

  void SetZoom(int num, int den, int parentWidth, int parentHeight) override;
  void SetOrigin(int left, int top) override;
  void CentreOn(int x, int y) override;
  void ScrollVertical(int position, int range) override;
  void ScrollHorizontal(int position, int range) override;

 protected:
  void PaintView(QPainter& painter) override;
  void ClientResized(int width, int height) override;

 private:
  void RefreshPositions();

  EpipolarLine* epipolarLine = nullptr;
  int showEpipolar = 0;
  DisplayList* displayList = nullptr;
};

VCLASS_EXTERN(ImageGraphicView);
