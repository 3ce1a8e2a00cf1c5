// Where the program's own files are, and the folder the file dialogs start in.

#ifndef CALIB3_TARQUIL_FRAMEWORK_FOLDERS_H
#define CALIB3_TARQUIL_FRAMEWORK_FOLDERS_H

#include <string>

// The [General] "path" setting, else the directory of the running program.
std::string ProgramFilesDirectory();

// The current folder when the program started (the first call keeps it); relative
// paths of the command line are taken from there.
std::string StartDirectory();

// path made absolute against the start directory (absolute paths stay as they are).
std::string FromStartDirectory(const std::string& path);

// Makes dir the current folder (where the file dialogs open) and remembers it in the
// settings for the next run. Empty or missing folders are ignored.
void UseFolder(const std::string& dir);

// At start-up: the folder last used (from the settings), else the user's home.
void StartInLastFolder();

#endif
