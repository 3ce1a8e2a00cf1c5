#pragma once

// The program's open and save file dialogs, through the installed UserInterface:
// a default "All Files (*.*)" filter, the selected filter's extension added to a save
// name without one, a bounded name length, and an overwrite question and a read-only
// check that both return the user to the dialog. The dialogs never change the current
// directory.
//
// Filters are texts of "|"-separated description and pattern pairs ("*.cam|*.cam";
// several patterns of one pair separated by ";").
//
//   ExtFileSelector save(1, "Save Camera", "*.cam|*.cam", view, "CAM", title);
//   std::optional<std::string> path = save.Run("*.cam");

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/classlib/VObject.h"
#include "platform/ui/UserInterface.h"

class QWidget;

class ExtFileSelector : public VObject {
  VCLASS_DECLARE(ExtFileSelector);

 public:
  static constexpr int kMaxName = 256;
  static constexpr int kDefaultFilterString = 1037;  // "All Files (*.*)"

  ExtFileSelector() = default;
  // save 1: the save dialog, 0: the open dialog. filter null or empty: the default
  // filter. defaultExtension and caption (of the overwrite question) may be null.
  ExtFileSelector(int save, const std::string& title, const char* filter, QWidget* parent,
                  const char* defaultExtension = nullptr, const char* caption = nullptr);
  ~ExtFileSelector() override;

  // Runs the dialog with the initial name; the chosen path, or nothing when cancelled.
  // Afterwards the parent has the keyboard focus again.
  std::optional<std::string> Run(const std::string& initialName);

  // The filter text's pairs as the chooser's filter list.
  static std::vector<UiFileFilter> ParseFilter(const std::string& filter);
  static std::string DefaultFilter();

  // Gives path the extension of filter pair filterIndex (1-based; 0 a custom filter,
  // which takes defaultExtension); nothing unless both filter and defaultExtension are
  // given, nothing when path has an extension already.
  static void addFilterExtension(std::string& path, int filterIndex, const char* filter,
                                 const char* defaultExtension);
  // The extension of a path (text after the last "." of its last component), or empty.
  static std::string Extension(const std::string& path);

 protected:
  int save = 0;
  std::string title;
  std::string filter;
  bool hasDefaultExtension = false;
  std::string defaultExtension;
  bool hasCaption = false;
  std::string caption;
  QWidget* parent = nullptr;
};
VCLASS_EXTERN(ExtFileSelector);

// With the description callback that a client may use to fill the "Description:"
// field of the open dialog; the last one made is the current one.
class FileSelectDesc : public ExtFileSelector {
  VCLASS_DECLARE(FileSelectDesc);

 public:
  using Describe = std::function<void(const std::string& path, QWidget* dialogWindow)>;

  FileSelectDesc() = default;
  FileSelectDesc(Describe describe, int save, const std::string& title, const char* filter,
                 QWidget* parent);
  ~FileSelectDesc() override;

  static FileSelectDesc* Current();
  // Runs the description callback, when there is one.
  void DescribeFile(const std::string& path, QWidget* dialogWindow) const;
  const Describe& GetDescribe() const { return describe; }
  // Help keyword 472 "File Description Dialog".
  void ShowHelp() const;

 private:
  Describe describe;
};
VCLASS_EXTERN(FileSelectDesc);

// Chooses a directory by a file in it.
class DirSelector : public ExtFileSelector {
  VCLASS_DECLARE(DirSelector);

 public:
  DirSelector() = default;
  DirSelector(const std::string& title, const char* filter, QWidget* parent)
      : ExtFileSelector(0, title, filter, parent) {}
  ~DirSelector() override;
};
VCLASS_EXTERN(DirSelector);

// A save (or open) dialog for file: a file with an extension gets the filter
// "*.<ext>|*.<ext>", else the default one; file is the initial name. 1 and file
// replaced by the chosen path, or 0 and file unchanged.
int ChooseSaveFile(int save, std::string& file, const std::string& title, QWidget* parent,
                   const char* defaultExtension, const char* caption);
// An open dialog with a description callback (may be empty): the chosen path or nothing.
std::optional<std::string> ChooseFile(FileSelectDesc::Describe describe, const std::string& file,
                                      const char* filter, const std::string& title,
                                      QWidget* parent);
// An open dialog on image files (imagesOnly) or on the filter that path holds ("*.*");
// when a file is chosen path becomes its full path, its directory the process's current
// directory, and the answer is 1; else 0, path unchanged.
int ChooseDirectory(std::string& path, const std::string& title, QWidget* parent, int imagesOnly);
