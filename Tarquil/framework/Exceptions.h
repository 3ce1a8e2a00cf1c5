#pragma once

// The program's exceptions. All are thrown by value and caught by reference; every one
// of them derives from `Exception`, so a handler of the base catches them all. Memory
// exhaustion is std::bad_alloc and is not part of this family.

#include <exception>
#include <string>

// Base of the framework's exceptions.
class Exception : public std::exception {
 public:
  const char* what() const noexcept override;
};

// The user confirmed a cancel; raised at the next progress step. Handlers end the
// operation without a message.
class UserTerminatedException : public Exception {
 public:
  const char* what() const noexcept override;
};

// A floating-point fault or an invalid numeric value met by the code.
class MathException : public Exception {
 public:
  // Sub-codes of the floating-point error signal.
  static constexpr int kInvalid = 0x81;
  static constexpr int kDenormal = 0x82;
  static constexpr int kZeroDivide = 0x83;
  static constexpr int kOverflow = 0x84;
  static constexpr int kUnderflow = 0x85;
  static constexpr int kInexact = 0x86;

  // Kinds that reports use (GetKind).
  static constexpr int kKindOther = 0;
  static constexpr int kKindInvalidNumber = 1;
  static constexpr int kKindOverflow = 2;
  static constexpr int kKindUnderflow = 3;
  static constexpr int kKindDivideByZero = 4;

  // subCode: one of the signal sub-codes above, or 0 for an explicit throw.
  explicit MathException(int subCode = 0) : subCode(subCode) {}

  int GetSubCode() const { return subCode; }
  // 1 invalid number, 2 overflow, 3 underflow, 4 divide by zero, 0 anything else.
  int GetKind() const;
  const char* what() const noexcept override;

 private:
  int subCode;
};

// A stored object whose version lies outside the range its class reads.
class VersionException : public Exception {
 public:
  // className: the class record's name, or "unnamed" when there is none (null also
  // gives "unnamed").
  VersionException(float foundVersion, const char* className, float currentVersion);

  float GetFoundVersion() const { return foundVersion; }
  const char* GetClassName() const { return className.c_str(); }
  float GetCurrentVersion() const { return currentVersion; }
  const char* what() const noexcept override;

 private:
  float foundVersion;
  std::string className;
  float currentVersion;
};

// A failed file operation, with the cause the caller reports.
class FileException : public Exception {
 public:
  enum Cause {
    generic = 1,
    fileNotFound = 2,
    badPath = 3,
    accessDenied = 5,
    invalidFile = 6,
    diskFull = 13,
  };

  explicit FileException(int cause = generic, std::string fileName = {});

  // The cause that fits an errno value of a failed system call.
  static int CauseFromErrno(int errnoValue);

  int GetCause() const { return cause; }
  const std::string& GetFileName() const { return fileName; }
  const char* what() const noexcept override;

 private:
  int cause;
  std::string fileName;
  std::string text;
};

// An operation that this object or platform does not offer.
class NotSupportedException : public Exception {
 public:
  const char* what() const noexcept override;
};
