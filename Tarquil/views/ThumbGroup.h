#pragma once

// A bordered pane of thumbnail buttons laid out as a grid (see ThumbLayout), with a
// vertical scroll bar while not every row fits. A click highlights the clicked button
// alone (with multi-selection, Shift-click toggles it instead) and then performs the
// selection callback with it. The group owns its buttons.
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

  // The click callback of every button (modifiers: whether Shift is down is read from them).
  void ThumbnailClicked(ImageButton* button, Qt::KeyboardModifiers modifiers);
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

 private:
  void Adopt(ImageButton* button);
  void LayoutClient();
  void MakeScrollBar(int width, int height);

  int multiSelect = 0;
  SelectionCallback selection;
  ThumbLayout layout;
  int firstVisibleRow = 0;
  std::vector<ImageButton*> thumbNails;
  QWidget* client = nullptr;        // child, owned through Qt
  QScrollBar* scrollBar = nullptr;  // child of client, owned
};

VCLASS_EXTERN(ThumbGroup);
