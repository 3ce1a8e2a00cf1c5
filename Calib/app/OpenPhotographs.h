#pragma once

// The calibrator's modeless "Photographs" dialog: the thumbnails of the project's
// photographs (those with a camera station), the marking counts of the chosen one and
// the totals that decide whether the project can be calibrated. A click chooses a
// photograph and shows its counts; a double click or "Open Photo" opens it through
// the opener (the main view's photograph window). The values follow the marking:
// the selector's watcher also listens to every photograph's ordinary and fiducial
// marks. "Close" only hides the dialog.
//
//   photographsDialog = new OpenPhotographs(project, view);   // builds and shows it
//   photographsDialog->SetOpener([view](Photograph* p) { return view->openPhotoView(p); });
//   ...
//   photographsDialog->ShowAgain(); // again, after Close or from behind
//   delete photographsDialog;       // when the project closes or is replaced

#include <functional>
#include <string>

#include "Tarquil/views/PhotoSelector.h"

class Photograph;
class PhotoPoint;

class OpenPhotographs : public PhotoSelector {
  VCLASS_DECLARE(OpenPhotographs);

 public:
  using Opener = std::function<int(Photograph*)>;

  // Builds the dialog over view, shows the project's thumbnails with the first one
  // chosen, and shows the dialog. Memory and file trouble while making the thumbnails
  // show message 394 and are thrown on.
  OpenPhotographs(Project* project, QWidget* view);
  ~OpenPhotographs() override;

  // Shows the dialog after Close, or brings it forward when it is behind other windows.
  void ShowAgain();
  // What opening a photograph does (none: opening does nothing).
  void SetOpener(Opener opener) { this->opener = std::move(opener); }

  // The base's, then the pane's selection callback, the first thumbnail chosen and
  // the totals.
  void SetProject(Project* project) override;
  void WatchPhotoCollection() override;
  // Opens the photograph of the first highlighted thumbnail; ignored while busy.
  void OpenSelected() override;
  int PhotographsChanged(VObject* sender, RegisteredChange* hint) override;

  // The pane's selection callback: chooses the thumbnail's photograph, then the base
  // opens it when it was double-clicked.
  void ThumbnailSelected(ImageButton* button);
  // Chooses the first photograph of that file name (none found: the choice stays).
  void SelectByName(const std::string& name);
  Photograph* GetSelectedPhotograph() const { return selectedPhotograph; }

  // Fields 10 to 12: the chosen photograph's counts (nothing without one).
  void ShowPhotographValues();
  // Fields 13 and 14: the good photographs and whether they are enough to calibrate.
  void UpdateTotals();
  // The text of a static field.
  std::string FieldText(int id) const;

 private:
  void WatchMarks(Photograph* photo, bool attach);
  void WatchMark(PhotoPoint* mark, bool attach);
  Photograph* FindByName(const std::string& name) const;

  Photograph* selectedPhotograph = nullptr;
  Opener opener;
};

VCLASS_EXTERN(OpenPhotographs);
