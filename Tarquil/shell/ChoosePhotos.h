#pragma once

// The "Photo Import" dialog: which photographs belong to the open project. The left
// pane shows the image files of the current directory that are not in the project,
// the right pane the project's photographs; ">>" and "<<" move the selected
// thumbnails between them and "Change directory..." shows another directory. The
// project changes only on OK: photographs that left the project pane are removed
// (after a question when they carry marks), those that entered it are added with the
// project's camera and a new camera station, and the undo list is committed. Photo CD
// images get their size from the Photo CD resolution dialog.
//
//   ChoosePhotos import(view, project, pointManager);   // builds both panes
//   import.Execute();                                   // modal
//   if (!import.WasCancelled()) ... the project holds the chosen photographs ...
//
// Photographs are matched by file name (exact text, case kept).

#include <memory>
#include <string>
#include <vector>

#include "Tarquil/framework/KarvinDialog.h"

class ChooseResolution;
class ImageButton;
class Photograph;
class PointManager;
class Project;
class QLabel;
class QPushButton;
class ThumbGroup;

class ChoosePhotos : public KarvinDialog {
  VCLASS_DECLARE(ChoosePhotos);

 public:
  // Texts of directories and file names are shortened to this many characters.
  static constexpr int kPathChars = 37;

  ChoosePhotos();
  // Builds the dialog and its panes: the project's photographs and the image files of
  // the process's current directory. pointManager finds the features that depend on
  // the marks of a photograph being removed (null: one of our own on the project).
  ChoosePhotos(QWidget* parent, Project* project, PointManager* pointManager);
  ~ChoosePhotos() override;

  // Runs the dialog modally. A framework exception ends it and is dropped (what OK
  // applied before stays). 1 when OK applied the panes, else 0.
  int Execute();
  // 1 after Cancel or the close box (and before OK); 0 after a successful OK.
  int WasCancelled() const { return cancelled; }

  // Handlers.
  int OnAddToProject();
  int OnRemoveFromProject();
  int OnChangeDirectory();
  int OnOk();
  int onCloseRequest();
  int OnHelp();
  void DirectorySelectionChanged(ImageButton* thumbnail);
  void ProjectSelectionChanged(ImageButton* thumbnail);

  // The image files of the current directory, sorted, as full paths.
  static std::vector<std::string> ListImageFiles();
  // Prepares a photograph moved into the project: a Photo CD image asks its size (0
  // when that is refused); any other image reads its size. 1 when ready.
  int PreparePhotograph(Photograph* photo);
  // Applies the panes to the project; 0, with the project unchanged, when a removal
  // question was cancelled.
  int Apply();
  // Removes a photograph from the project with the features that depend on its marks;
  // 0 (message 356) when it holds the only mark of a point of the scale or rotation.
  int RemoveProjectPhotograph(Photograph* photo);

  ThumbGroup* GetDirectoryGroup() const { return directoryGroup; }
  ThumbGroup* GetProjectGroup() const { return projectGroup; }
  // File names of the photographs of each list, in list order.
  std::vector<std::string> DirectoryNames() const;
  std::vector<std::string> ProjectNames() const;
  ChooseResolution* GetResolutionDialog() const { return resolutionDialog.get(); }

  // Escape and the close box: the close request.
  void reject() override;

 private:
  using PhotoList = std::vector<std::unique_ptr<Photograph>>;

  void BuildPanes();
  void CollectProjectPhotographs();
  void ScanDirectory();
  // Says which kinds of file the pane lists, when the directory holds none of them.
  void ShowNoImagesNote(bool show);
  void FillThumbGroup(const PhotoList& list, ThumbGroup* group);
  void SelectionChanged(ThumbGroup* group, ImageButton* thumbnail, QPushButton* move, QLabel* text);
  static PhotoList::iterator Find(PhotoList& list, const std::string& fileName);
  int ProjectHolds(const std::string& fileName) const;

  int cancelled = 1;
  int buildFailed = 0;
  PointManager* pointManager = nullptr;
  std::unique_ptr<PointManager> ownPointManager;
  std::unique_ptr<ChooseResolution> resolutionDialog;
  PhotoList directoryPhotos;
  PhotoList projectPhotos;
  Project* project = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* removeButton = nullptr;
  QLabel* directoryName = nullptr;
  QLabel* projectName = nullptr;
  QLabel* directoryText = nullptr;
  QLabel* noImagesNote = nullptr;  // over the directory pane when it has no image file to show
  ThumbGroup* projectGroup = nullptr;    // child, owned through Qt
  ThumbGroup* directoryGroup = nullptr;  // child, owned through Qt
};

VCLASS_EXTERN(ChoosePhotos);
