/*
 * Runs the open and save dialogs and turns the user's pick into a path. Run hands the parsed
 * filter to the current user interface, returns an open choice as it is, and for a save repeats
 * the dialog until the name is accepted or the user cancels. In that loop the extension is added
 * before the length, existence and write checks, since they must judge the final name. The free
 * functions at the end wrap a short-lived selector around one Run call. FileSelectDesc also
 * publishes the latest selector through a file-level pointer.
 */
#include "Tarquil/shell/ExtFileSelector.h"

#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Tarquil/framework/Assertions.h"
#include "Tarquil/framework/Folders.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/Help.h"
#include "Tarquil/framework/Messages.h"
#include "Tarquil/images/Image.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

VCLASS_DEFINE(ExtFileSelector, VObject)
VCLASS_DEFINE(FileSelectDesc, ExtFileSelector)
VCLASS_DEFINE(DirSelector, ExtFileSelector)

namespace {

constexpr int kOverwriteQuestion = 360;
constexpr int kReadOnlyMessage = 403;
constexpr int kInvalidNameMessage = 526;
constexpr int kFileDescriptionHelp = 472;
constexpr int kImageFilesString = 993;

FileSelectDesc* currentDescSelector = nullptr;

// Both slash kinds count as separators, so "a\b.cam" has the name "b.cam".
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string FileNamePart(const std::string& path) {
  size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return {};
  // A file directly under the root keeps its slash: "/a.cam" gives "/", not an empty string, which
  // would mean no directory at all.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Read-only as the file's mode says (also for the superuser), or not writable by us.
bool MayWrite(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return false;
  // The mode bits say that someone may write; this asks about the current user, who may not own a
  // file of mode 0644.
  return access(path.c_str(), W_OK) == 0;
}

}  // namespace

// A null default extension and an empty one mean different things to addFilterExtension, and a
// std::string cannot hold null, so a flag keeps them apart.
ExtFileSelector::ExtFileSelector(int save, const std::string& title, const char* filter,
                                 QWidget* parent, const char* defaultExtension,
                                 const char* caption)
    : save(save), title(title), filter(filter && *filter ? filter : DefaultFilter()),
      hasDefaultExtension(defaultExtension != nullptr),
      defaultExtension(defaultExtension ? defaultExtension : ""),
      hasCaption(caption != nullptr), caption(caption ? caption : ""), parent(parent) {}

ExtFileSelector::~ExtFileSelector() = default;

std::string ExtFileSelector::DefaultFilter() { return LoadText(kDefaultFilterString) + "|*.*"; }

// Splits at the bars and takes the parts two by two: "A|*.a;*.b|B|*.c" gives A with "*.a *.b" and
// B with "*.c". An empty text gives no filters, and a last description without a pattern after a
// complete pair is dropped.
std::vector<UiFileFilter> ExtFileSelector::ParseFilter(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<UiFileFilter> filters;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    filters.push_back({parts[i], patterns});
  }
  // A lone pattern ("*.*") is its own description.
  if (parts.size() == 1 && !parts[0].empty())
    filters.push_back({parts.back(), parts.back()});
  return filters;
}

// Only the last component is searched, so a dot in a folder name does not count: "v1.2/plan" has
// no extension, "a.tar.gz" has "gz" and "a." has an empty one.
std::string ExtFileSelector::Extension(const std::string& path) {
  std::string name = FileNamePart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void ExtFileSelector::addFilterExtension(std::string& path, int filterIndex, const char* filter,
                                         const char* defaultExtension) {
  if (!filter || !defaultExtension) return;
  std::string name = FileNamePart(path);
  // A dot anywhere in the name counts as an extension, even a leading or a final one, so "plan."
  // stays as typed.
  if (name.find('.') != std::string::npos) return;
  if (filterIndex == 0) {
    path += std::string(".") + defaultExtension;
    return;
  }
  const char* fp = filter;
  for (int i = 1; i < filterIndex; ++i) {
    // Skip one description and its pattern.
    for (int bars = 0; bars < 2; ++bars) {
      // A skip that begins at the end of the text means the index is larger than the filter
      // allows.
      CALIB3_ASSERT_IN(*fp != '\0', "EXTFLSLC");
      while (*fp && *fp != '|') ++fp;
      if (*fp) ++fp;
    }
  }
  while (*fp && *fp != '|') ++fp;  // the description
  if (*fp) ++fp;
  // Steps over the two characters "*." but stops at a bar or the end, so a shorter pattern is not
  // overrun.
  for (int k = 0; k < 2 && *fp && *fp != '|'; ++k) ++fp;  // "*."
  // The first pattern of the pair decides: for pair 2 of "A|*.a|B|*.b;*.c" the scan has skipped
  // two bars, then "B", and stops at the semicolon with "b".
  const char* end = fp;
  while (*end && *end != '|' && *end != ';') ++end;
  std::string extension(fp, end);
  // "All Files" (*.*) names no extension.
  if (extension.empty() || extension.find_first_of("*?") != std::string::npos) return;
  path += "." + extension;
}

std::optional<std::string> ExtFileSelector::Run(const std::string& initialName) {
  UserInterface& ui = CurrentUserInterface();
  UiFileRequest request;
  request.caption = title;
  request.filters = ParseFilter(filter);
  request.filterIndex = 0;
  // Cuts the suggestion to 255 bytes, one below kMaxName.
  request.initialName = initialName.substr(0, kMaxName - 1);
  request.confirmOverwrite = false;  // asked here
  // The description callback is passed on for open dialogs; a FileSelectDesc made for saving runs
  // without it.
  if (auto* described = dynamic_cast<const FileSelectDesc*>(this); described && !save)
    request.describe = described->GetDescribe();
  std::optional<std::string> result;
  for (;;) {
    // Reset on each round, so a chooser that reports no filter does not leave the previous round's
    // index behind. The pointer is set again because the variable lives for one round.
    int chosenFilter = -1;
    request.chosenFilter = &chosenFilter;
    result = save ? ui.ChooseSaveFile(request, parent) : ui.ChooseOpenFile(request, parent);
    if (!result || !save) break;
    // The chooser counts filters from 0 and addFilterExtension from 1; an unreported filter is
    // taken as the first. The index is therefore at least 1 here, and the default extension acts
    // as a switch: with "CAM" and the filter "*.cam|*.cam", "view" becomes "view.cam".
    addFilterExtension(*result, chosenFilter < 0 ? 1 : chosenFilter + 1, filter.c_str(),
                       hasDefaultExtension ? defaultExtension.c_str() : nullptr);
    std::string name = FileNamePart(*result);
    // Back to the dialog in the file's directory, with its name filled in.
    request.initialName = name;
    request.directory = DirectoryPart(*result);
    std::string extension = Extension(name);
    // Length without the dot and extension: "view.cam" has 8 characters and a stem of 4. The dot
    // is left out of the sum, so a stem of 252 with "cam" makes 255 and passes, while 253 makes
    // 256 and is refused.
    size_t stem = name.size() - (extension.empty() ? 0 : extension.size() + 1);
    if (stem + extension.size() >= static_cast<size_t>(kMaxName)) {
      WarnUser(kInvalidNameMessage, name.c_str());
      result.reset();
      continue;
    }
    // With no file of that name there is nothing to overwrite, and the path is the answer.
    if (access(result->c_str(), F_OK) != 0) break;
    UiAnswer answer = ui.AskYesNoCancel(caption, LoadText(kOverwriteQuestion), parent);
    // "No" means another name and reopens the dialog; any answer other than yes or no gives up the
    // save.
    if (answer == UiAnswer::no) {
      result.reset();
      continue;
    }
    if (answer != UiAnswer::yes) {
      result.reset();
      break;
    }
    // Checked after the overwrite answer, so the read-only message appears only for a file the
    // user agreed to replace.
    if (MayWrite(*result)) break;
    WarnUser(kReadOnlyMessage, name.c_str());
    result.reset();
  }
  // Reached after a choice and after a cancel alike.
  if (parent) parent->setFocus();
  return result;
}

FileSelectDesc::FileSelectDesc(Describe describe, int save, const std::string& title,
                               const char* filter, QWidget* parent)
    : ExtFileSelector(save, title, filter, parent), describe(std::move(describe)) {
  // The newest selector replaces an earlier one; the default constructor does not register itself.
  currentDescSelector = this;
}

FileSelectDesc::~FileSelectDesc() {
  // An older selector that dies later must not clear the pointer of a newer one, hence the
  // comparison. When the current one dies, Current gives null and does not go back to an earlier
  // selector.
  if (currentDescSelector == this) currentDescSelector = nullptr;
}

FileSelectDesc* FileSelectDesc::Current() { return currentDescSelector; }

void FileSelectDesc::DescribeFile(const std::string& path, QWidget* dialogWindow) const {
  if (describe) describe(path, dialogWindow);
}

void FileSelectDesc::ShowHelp() const {
  try {
    // Lack of memory is reported here; other exceptions pass to the caller.
    Help(parent, 0).ShowKeyword(kFileDescriptionHelp);
  } catch (const std::bad_alloc&) {
    ReportLowMemory();
  }
}

DirSelector::~DirSelector() = default;

int ChooseSaveFile(int save, std::string& file, const std::string& title, QWidget* parent,
                   const char* defaultExtension, const char* caption) {
  std::string extension = ExtFileSelector::Extension(file);
  std::string filter;
  // "view.cam" and the bare pattern "*.cam" both give "*.cam|*.cam". Without an extension the
  // filter stays empty and the selector takes its default, which adds no extension to the name.
  if (!extension.empty()) filter = FormatText("*.%s|*.%s", extension.c_str(), extension.c_str());
  ExtFileSelector selector(save, title, filter.c_str(), parent, defaultExtension, caption);
  std::optional<std::string> chosen = selector.Run(file);
  if (!chosen) return 0;
  file = *chosen;
  return 1;
}

std::optional<std::string> ChooseFile(FileSelectDesc::Describe describe, const std::string& file,
                                      const char* filter, const std::string& title,
                                      QWidget* parent) {
  // The selector lives until Run returns, so Current finds it while the dialog is open.
  FileSelectDesc selector(std::move(describe), 0, title, filter, parent);
  return selector.Run(file);
}

int ChooseDirectory(std::string& path, const std::string& title, QWidget* parent, int imagesOnly) {
  std::string filter;
  if (imagesOnly) {
    filter = LoadText(kImageFilesString);
    VOrdCollect patterns;
    Image().SupportedImagePatterns(patterns);
    for (int i = 0; i < patterns.count(); ++i) {
      if (i) filter += ";";
      filter += static_cast<VString*>(patterns.idAt(i))->gets();
    }
    patterns.deleteAll();
  } else {
    // On entry path holds the filter, not a folder; it is overwritten further down once a file is
    // chosen. An empty path gives the default filter.
    filter = path;
  }
  DirSelector selector(title, filter.c_str(), parent);
  std::optional<std::string> chosen = selector.Run({});
  if (!chosen) return 0;
  std::error_code error;
  // Must come before UseFolder: a relative choice is resolved against the current directory, which
  // that call is there to change.
  std::filesystem::path full = std::filesystem::absolute(*chosen, error);
  // Normalising works on the text alone, so "/a/./b/../c" becomes "/a/c" without a look at the
  // disk. If no absolute path can be made, the choice is used as it came.
  path = error ? *chosen : full.lexically_normal().string();
  std::string directory = DirectoryPart(path);
  // The path is still the answer when the folder cannot be entered.
  UseFolder(directory);
  return 1;
}
