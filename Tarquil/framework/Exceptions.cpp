/*
 * Gives the exceptions their texts and sorts raw error codes into the few causes that reports
 * distinguish. A floating-point sub-code becomes a kind, an errno value becomes a file cause, and
 * values without an entry fall into a general group.
 */
#include "Tarquil/framework/Exceptions.h"

#include <cerrno>
#include <utility>

const char* Exception::what() const noexcept { return "Exception"; }

const char* UserTerminatedException::what() const noexcept { return "UserTerminated"; }

int MathException::GetKind() const {
  switch (subCode) {
    case kInvalid:
      return kKindInvalidNumber;
    case kOverflow:
      return kKindOverflow;
    case kUnderflow:
      return kKindUnderflow;
    case kZeroDivide:
      return kKindDivideByZero;
    default:
      return kKindOther;
  }
}

// Chosen by GetKind(), so text and kind cannot disagree; denormal (0x82) and inexact (0x86) both
// read "Math".
const char* MathException::what() const noexcept {
  switch (GetKind()) {
    case kKindInvalidNumber:
      return "Invalid number";
    case kKindOverflow:
      return "Overflow";
    case kKindUnderflow:
      return "Underflow";
    case kKindDivideByZero:
      return "Divide by zero";
    default:
      return "Math";
  }
}

// A null name is replaced before the string member is built, since std::string must not be
// constructed from null.
VersionException::VersionException(float foundVersion, const char* className, float currentVersion)
    : foundVersion(foundVersion),
      className(className ? className : "unnamed"),
      currentVersion(currentVersion) {}

const char* VersionException::what() const noexcept { return "Version"; }

FileException::FileException(int cause, std::string fileName)
    : cause(cause), fileName(std::move(fileName)) {
  // The text is stored in the object, so the pointer what() returns stays valid as long as the
  // exception does.
  text = "CFile";
  // The member must be named through this->, because the parameter of the same name has already
  // been moved from.
  if (!this->fileName.empty()) text += ": " + this->fileName;
}

int FileException::CauseFromErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return generic;
  }
}

const char* FileException::what() const noexcept { return text.c_str(); }

const char* NotSupportedException::what() const noexcept { return "CNotSupported"; }
