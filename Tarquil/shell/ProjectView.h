#pragma once

// The multiple-document main window of a program that edits one project at a time.
// It owns the open Project, the ChangeAgent holding its undo history, the command
// manager (StateUIManager, made by the subclass) and a listener that hears every
// change. The client area holds the tool bar at the top, the MDI area between and the
// status bar at the bottom, laid out by the command manager (FitClientFrame). The view
// keeps the title in step with the open files, asks before a modified project is
// dropped, reads, writes and checks project files, and shows a menu item's prompt in
// the status bar.
//
// Abstract: the calibrator's CalibView derives from it. Every command runs through
// PerformCommand, which lets no exception leave the event handler: an exception that
// the command did not handle itself is kept for the main routine and ends the event
// loop (see UncaughtException.h).

#include <QEvent>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>

#include "Tarquil/shell/UIManager.h"
#include "platform/classlib/VObject.h"

class ChangeAgent;
class Photograph;
class Point3DDouble;
class Project;
class QMdiArea;
class QMdiSubWindow;
class QMMdiView;
class RegisteredChange;
class RegisteredObject;
class StateUIManager;
class TextStatusBar;
class VPathString;

class ProjectView : public QMainWindow, public VObject {
  VCLASS_DECLARE(ProjectView);

 public:
  // Show flags of ShowWithSplash.
  static constexpr int kShowMaximised = 0x200;
  static constexpr int kShowMinimised = 0x400;

  ProjectView();
  // The open project is not deleted here: the subclass's close query gave it up.
  ~ProjectView() override;
  ProjectView(const ProjectView&) = delete;
  ProjectView& operator=(const ProjectView&) = delete;

  // Added operations ---------------------------------------------------------------
  // Commits and clears the agent, detaches it from the project, deletes the project,
  // closes the progress monitor's bar graph.
  virtual void CloseProject();
  // "%s: %s" with the application name and path's file name; the name alone when the
  // file name is empty.
  virtual void SetTitle(const char* path);
  virtual void ResetMode() = 0;
  // Installs project (owned from now on) with the view's change agent and default
  // station precisions.
  virtual void SetProject(Project* project);
  virtual std::string GetInfoText();
  virtual std::string GetAppName();
  // Asks before a modified project is dropped; 1 when the user cancelled, 0 when the
  // project was given up (closed, title reset).
  virtual int QuerySaveChanges();
  virtual int Undo();
  // Raises NotSupportedException; every concrete view overrides it.
  virtual int ObjectChanged(VObject* sender, RegisteredChange* hint);

  Project* GetProject() const { return openProject; }
  ChangeAgent* GetChangeAgent() const { return changeAgent.get(); }
  // The file of the open project, or null for a project never saved.
  const VPathString* GetDisplayName() const { return projectPath.get(); }
  int IsProjectModified() const;
  // The active MDI child, or null.
  QMdiSubWindow* GetActiveMdiView() const;
  QMdiArea* GetMdiArea() const { return mdiArea; }
  // The widget that holds the tool bar, the MDI area and the status bar: the parent of
  // the bars.
  QWidget* GetClientWindow() const { return client; }
  StateUIManager* GetUIManager() const { return uiManager.get(); }

  void ResetTitle();
  void RefreshLayout();
  void CascadeWindows();
  // Shows the start-up splash over the view, then the view (0x200 maximised, 0x400
  // minimised, else normal).
  void ShowWithSplash(int showFlags);
  // [General] "path" must be an existing directory holding the file of string 1016;
  // it becomes the current directory. Otherwise message 505 with iniFileName and Exit.
  void CheckConfiguration(const char* iniFileName);
  int About();
  // Unless the close query is cancelled, closes the main window (ending the loop).
  int Exit();
  int CursorDown();
  int CursorUp();
  int CursorLeft();
  int CursorRight();
  // Suspend (resume) the drawing of every photograph window.
  int SuspendPhotoViews();
  int ResumePhotoViews();

  // Runs a command of this view: a std::bad_alloc shows the low-memory box; any other
  // exception is kept for the main routine and ends the event loop.
  int PerformCommand(ViewHandler handler);
  // The prompt of a highlighted menu item or tool-bar button (null: none) in the
  // status bar.
  void MenuItemHighlighted(const char* prompt);

  // Project files ------------------------------------------------------------------
  // 1 when a new empty project was made (installed later by the caller's SetProject),
  // 0 when the close query was cancelled.
  int NewProject();
  int OpenExistingProject();
  int OpenProjectFile(const char* path);
  // Reads a project file, checks it and installs it; a file that cannot be read keeps
  // nothing of it (message 404 with showMessages). Passes VersionException on after
  // message 444.
  void OpenProject(const char* path, int showMessages);
  // Writes the open project; 1 on success. A failed save leaves the old file as it
  // was and the project modified.
  int SaveProject(const char* path, int showMessages);
  int SaveCurrentProject();
  int SaveCurrentProjectAs();
  // The open dialog's preview: puts the project description of the file at path into
  // the dialog's description field (id1154); a file that is no project leaves it
  // empty. 1.
  int PreviewProjectFile(const char* path, QWidget* dialogWindow);
  // Looks for the photographs' missing image files, asking the user where one is not
  // beside the project; 1 when every file is found, 0 when some photograph is still
  // missing (the user gave up on it).
  int FindMissingImages();
  int FindImageInDirectory(Photograph* photo, const char* directory);
  // The next free backup name "<dir>/<name>_ver<n>.<ext>" of path.
  std::string NextBackupName(const char* path);
  // Deletes the oldest numbered backups of path beyond keep.
  void PruneBackups(const char* path, int keep);

 protected:
  // Whether the main window may close (asked before it closes, unless Exit asked
  // already); the base says yes.
  virtual bool QueryClose();

  // Qt events
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  // While a keyboard drag runs, the mouse goes to the dragged window; Enter ends the
  // drag or clicks at the pointer.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The client window's size changed.
  void ClientResized(int width, int height);
  // Moves the pointer by (dx, dy) inside the active photograph window, 0 when the
  // pointer is over none. Shift down begins a keyboard drag there (a left button down
  // at the pointer), Shift up ends it (a left button up).
  int MoveCursor(int dx, int dy);

  int eightBitDisplay = 0;
  int paletteChanged = 0;
  QPointer<QWidget> dragWin;  // the window of the keyboard drag
  TextStatusBar* menuHelpStatus = nullptr;  // shown through the command manager, which deletes it
  std::unique_ptr<Point3DDouble> defaultPositionPrecision;
  std::unique_ptr<Point3DDouble> defaultAnglePrecision;
  std::unique_ptr<StateUIManager> uiManager;
  std::unique_ptr<VPathString> projectFileName;
  Project* openProject = nullptr;  // owned
  std::unique_ptr<VPathString> projectPath;
  std::unique_ptr<RegisteredObject> changeListener;
  std::unique_ptr<ChangeAgent> changeAgent;

 private:
  friend class ProjectViewClient;
  void ReadProcessSettings();
  // The photograph windows of the MDI area.
  QList<QMMdiView*> PhotoSubWindows() const;
  // The view of the active photograph window at the global point, or null.
  QWidget* ViewUnderPointer(const QPoint& global) const;
  // A left button event at the global point, in target's coordinates.
  void SendButton(QWidget* target, QEvent::Type type, const QPoint& global);
  // Whether a keyboard drag runs (its window still exists).
  bool Dragging();
  // Releases the mouse and ends the keyboard drag with a left button up at global.
  void EndDrag(const QPoint& global);

  bool closeQueried = false;
  QWidget* client = nullptr;
  QMdiArea* mdiArea = nullptr;
};
VCLASS_EXTERN(ProjectView);
