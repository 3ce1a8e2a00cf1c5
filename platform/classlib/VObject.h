#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/classlib/VClassRecord.h"

class VArchiver;

// Root of every class of the class library and of the program.
//
// Every archivable class registers a class record (see VClassRecord.h) and overrides
// getClass(), putTo() and getFrom(). A class that supports copying overrides copyTo()
// and copyFrom() and copies its own fields; there is no copy by raw bytes.
class VObject {
 public:
  VObject() = default;
  VObject(const VObject& other) = default;
  VObject& operator=(const VObject& other) = default;
  virtual ~VObject();

  // The class's record; each registered class returns its own class-pointer variable.
  virtual VClassRecord* getClass() const;
  // Makes the object empty. Default: nothing.
  virtual void reset();
  // Copies this object's value into `other`. Default: not supported, false.
  virtual bool copyTo(VObject* other) const;
  // Copies the value of `other` into this object. Default: not supported, false.
  virtual bool copyFrom(const VObject* other);
  // Reads the body with extra data. Default: reports "Class %s is not archivable".
  virtual void getFrom(VArchiver& archiver, void* data, int flag);
  // Reads the body. Default: reports "Class %s is not archivable".
  virtual void getFrom(VArchiver& archiver);
  // Writes the body. Default: reports "Class %s is not archivable" and writes nothing.
  virtual void putTo(VArchiver& archiver) const;
  // Default: identity.
  virtual bool isEqual(const VObject* other) const;
  // Default: the address with the top bit cleared.
  virtual std::uint32_t hash() const;
  // Default: ordering by address; 1, -1 or 0.
  virtual int compare(const VObject* other) const;
  // Shows `text` in a box captioned "ERROR!" through the class library's error handler.
  virtual void error(const char* text) const;
  // Deletes the object; true.
  virtual bool free();

  // True when the object's class is `cls` or derives from it; false for a null record.
  bool isA(const VClassRecord* cls) const;
  // Name of the object's class record ("VObject" for unregistered classes reporting VObject).
  const char* className() const;

  // Archive tracking word: 0 (the default) means the object is numbered when archived and
  // later references to it are written as back references; non-zero means it is written
  // in full every time.
  std::int32_t trackingFlag() const { return tracking; }
  void setTrackingFlag(std::int32_t flag) { tracking = flag; }

 private:
  std::int32_t tracking = 0;
};

extern VClassRecord* VObjectCls;

// Where VObject::error and the archiver's reports go. The default prints
// "caption: text" to stderr; the GUI installs a message box, tests a recorder.
using ClassLibErrorHandler = std::function<void(const std::string& text, const std::string& caption)>;
// Installs `handler` (an empty one restores the default) and returns the previous one.
ClassLibErrorHandler SetClassLibErrorHandler(ClassLibErrorHandler handler);
// Calls the installed handler.
void ReportClassLibError(const std::string& text, const std::string& caption);
