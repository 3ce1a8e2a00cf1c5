#pragma once

// The program's own help window: the HTML help document in a text browser, at the
// topic asked for, with a search line that finds a word in the document.

#include <QWidget>

#include <string>

class QLineEdit;
class QTextBrowser;

class HelpWindow : public QWidget {
 public:
  // The one help window, made on first use under owner's top-level window.
  static HelpWindow* Instance(QWidget* owner);
  // The window when there is one.
  static HelpWindow* Existing();

  // Shows the document at path, at anchor when it is not empty.
  void ShowTopic(const std::string& path, const std::string& anchor);
  // Shows the document's index and finds word from the document's start.
  void ShowSearch(const std::string& path, const std::string& word);

  QTextBrowser* Browser() const { return browser; }
  QLineEdit* SearchField() const { return search; }

 private:
  explicit HelpWindow(QWidget* parent);
  void Load(const std::string& path);
  void FindNext(bool fromStart);
  void Raise();

  QTextBrowser* browser = nullptr;
  QLineEdit* search = nullptr;
};
