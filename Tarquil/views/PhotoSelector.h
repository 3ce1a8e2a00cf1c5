#pragma once

// The base of modeless dialogs that show a project's photographs as a pane of
// thumbnails (in placeholder 200 of the template) and open the one the user
// double-clicks. The pane follows the project: a watcher on the photograph collection
// and on every photograph adds a thumbnail when a photograph is added and drops it
// when one is removed. Closing only hides the dialog.
//
// A subclass implements OpenSelected and may extend WatchPhotoCollection and
// PhotographsChanged (calling these first).

#include <memory>
#include <vector>

#include <QRect>

#include "Tarquil/framework/KarvinDialog.h"
#include "platform/classlib/VString.h"

class ImageButton;
class PhotoCollection;
class Project;
class RegisteredChange;
class RegisteredObject;
class ThumbGroup;

class PhotoSelector : public KarvinDialog {
  VCLASS_DECLARE(PhotoSelector);

 public:
  static constexpr int kPanePlaceholder = 200;

  // Built from the template "OpenPhotographs"; hidden, without pane.
  PhotoSelector(QWidget* parent, int multiSelect);
  PhotoSelector(QWidget* parent, const char* resourceName, int multiSelect);
  ~PhotoSelector() override;

  // Only photographs with a camera station get a thumbnail (the default).
  void SetStationsOnly(int flag) { stationsOnly = flag; }

  virtual void WatchPhotoCollection();
  // Takes the project and builds the pane. Memory and file trouble show message 394
  // and are thrown on.
  virtual void SetProject(Project* project);
  // Opens the chosen photograph.
  virtual void OpenSelected() = 0;
  // The watcher's method: follows additions and removals of photographs.
  virtual int PhotographsChanged(VObject* sender, RegisteredChange* hint);

  // The pane's selection callback: a double click without Shift opens.
  void ThumbnailPressed(ImageButton* thumbnail);
  // Hides the dialog; 1.
  int onCloseRequest();
  void reject() override;

  ThumbGroup* GetThumbGroup() const { return thumbGroup.get(); }
  Project* GetProject() const { return project; }

 protected:
  void closeEvent(QCloseEvent* event) override;

  void BuildThumbnails();
  void UpdateThumbnails();
  // The button of buttons showing exactly that file name, or null.
  // The photograph's button; a placeholder when its image cannot be read (the button
  // has shown why), so that the pane goes on with the others, and for a missing file
  // (without a message), whether the pane is being built or updated.
  ImageButton* MakeThumbnail(const VString& fileName, int number);
  static ImageButton* FindThumbnail(const std::vector<ImageButton*>& buttons, const VString& fileName);
  bool Passes(const class Photograph* photo) const;

  std::unique_ptr<QRect> frame;
  int multiSelect = 0;
  int stationsOnly = 1;
  std::unique_ptr<RegisteredObject> watcher;
  Project* project = nullptr;
  PhotoCollection* photoCollection = nullptr;
  std::unique_ptr<ThumbGroup> thumbGroup;
  int busy = 0;
};

VCLASS_EXTERN(PhotoSelector);
