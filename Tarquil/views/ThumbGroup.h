#pragma once

// A bordered pane of thumbnail buttons laid out as a grid (see ThumbLayout), with a
// vertical scroll bar while not every row fits; the mouse wheel moves it a row a notch.
// A click highlights the clicked button alone and then performs the selection callback
// with it. With multi-selection, Shift-click toggles the clicked button instead,
// Ctrl+Shift-click adds the buttons from the last one clicked to this one, and Ctrl+A
// highlights every button. The group owns its buttons.
//
//   auto* group = new ThumbGroup(QRect(8, 8, 400, 150), dialog);
//   group->SetSelectionCallback([](ImageButton* b) { Show(b->GetFileName()); });
//   group->AddThumbnail(new ImageButton(group, path, 1));

#include <functional>
#include <vector>

#include <QFrame>

#include "platform/classlib/VObject.h"
#include "Tarquil/views/ThumbLayout.h"

class ImageButton;
class HighlightButton;
class QScrollBar;

class ThumbGroup : public QFrame, public VObject {
  VCLASS_DECLARE(ThumbGroup);

 public:
  using SelectionCallback = std::function<void(ImageButton*)>;

  ThumbGroup();
  // The pane on frame (corner and size) of parent.
  ThumbGroup(const QRect& frame, QWidget* parent);
  ~ThumbGroup() override;

  // Takes the buttons of collection in order and empties it; buttons the group held
  // that collection does not list are deleted. The buttons must have the group (its
  // client area, GetClientArea) as parent.
  void SetThumbnails(std::vector<ImageButton*>& collection);
  // Takes the button (re-parented to the group) and lays out again.
  void AddThumbnail(ImageButton* button);
  // Gives the button up without deleting it (it loses its parent).
  void RemoveThumbnail(ImageButton* button);
  // Deletes every button.
  void RemoveAll();

  const std::vector<ImageButton*>& GetThumbnails() const { return thumbNails; }
  // The highlighted buttons, in order.
  std::vector<ImageButton*> GetSelected() const;
  ImageButton* GetFirstSelected() const;
  // Highlights button i when it exists; the others and the callback are not touched.
  void SelectIndex(int i);
  void SetMultiSelect(int flag) { multiSelect = flag; }
  void SetSelectionCallback(SelectionCallback callback) { selection = std::move(callback); }

  // The click callback of every button (modifiers: whether Shift and Ctrl are down).
  void ThumbnailClicked(ImageButton* button, Qt::KeyboardModifiers modifiers);
  // With multi-selection: highlights every button, then performs the selection callback
  // with the first one. Nothing without buttons or multi-selection.
  void SelectAll();
  // Lays the buttons out for a client area of width x height.
  void Layout(int width, int height);
  // Shows the rows from row on.
  void Scrolled(int row);

  // The widget that holds the buttons: the client area inside the border.
  QWidget* GetClientArea() const { return client; }
  QScrollBar* GetScrollBar() const { return scrollBar; }
  const ThumbLayout& GetLayout() const { return layout; }
  int GetFirstVisibleRow() const { return firstVisibleRow; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Adopt(ImageButton* button);
  void LayoutClient();
  void MakeScrollBar(int width, int height);
  // Forgets the range anchor when it is button (null: whatever it is).
  void DropAnchor(const ImageButton* button);

  int multiSelect = 0;
  SelectionCallback selection;
  ThumbLayout layout;
  int firstVisibleRow = 0;
  std::vector<ImageButton*> thumbNails;
  ImageButton* anchor = nullptr;  // the last button clicked outside a range, one of thumbNails
  int wheelRest = 0;              // wheel turn short of a notch, in eighths of a degree
  QWidget* client = nullptr;        // child, owned through Qt
  QScrollBar* scrollBar = nullptr;  // child of client, owned
};

VCLASS_EXTERN(ThumbGroup);
