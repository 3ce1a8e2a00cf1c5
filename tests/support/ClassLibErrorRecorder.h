/*
 * Swaps in an error handler that stores each report's text and caption at the same index, and puts
 * the earlier handler back on destruction.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/classlib/VObject.h"

// Records the class library's error reports ("ERROR!" boxes) while it lives.
class ClassLibErrorRecorder {
 public:
  ClassLibErrorRecorder()
      : previous(SetClassLibErrorHandler([this](const std::string& text, const std::string& caption) {
          texts.push_back(text);
          captions.push_back(caption);
        })) {}
  ~ClassLibErrorRecorder() { SetClassLibErrorHandler(previous); }
  ClassLibErrorRecorder(const ClassLibErrorRecorder&) = delete;
  ClassLibErrorRecorder& operator=(const ClassLibErrorRecorder&) = delete;

  std::vector<std::string> texts;
  std::vector<std::string> captions;

 private:
  // Stays the last member: its initialiser installs the handler, which needs both vectors already
  // built.
  ClassLibErrorHandler previous;
};
