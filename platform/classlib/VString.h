#pragma once

#include <string>

#include "platform/classlib/VObject.h"

// Text with its length. Archived as the string encoding (long length, then the text
// and its NUL); an empty string is archived like a null one, as length 0.
class VString : public VObject {
  VCLASS_DECLARE(VString);

 public:
  VString() = default;
  VString(const char* text);  // null gives ""
  VString(const std::string& text);
  VString(const VString& other) = default;
  VString& operator=(const VString& other) = default;
  VString& operator=(const char* text);
  VString& operator=(const std::string& text);
  ~VString() override;

  const char* gets() const { return value.c_str(); }
  const char* c_str() const { return value.c_str(); }
  const std::string& str() const { return value; }
  std::string& str() { return value; }
  int length() const { return static_cast<int>(value.size()); }
  bool isEmpty() const { return value.empty(); }
  void puts(const char* text) { *this = text; }

  // Replaces the text by the string-table entry `id`; false (and "") when there is none.
  bool load(int id);
  static VString fromId(int id);
  // printf-style formatting into this string.
  VString& prints(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The text converted as by atof / atoi (locale-independent; 0 when there is no number).
  double asDouble() const;
  int asInt() const;

  VString& operator+=(const char* text);
  VString& operator+=(const VString& other) { return *this += other.gets(); }
  VString& operator+=(char c);
  friend VString operator+(const VString& a, const VString& b) { VString r(a); r += b; return r; }
  bool operator==(const VString& other) const { return value == other.value; }
  bool operator==(const char* text) const { return value == (text ? text : ""); }
  bool equalsIgnoreCase(const char* text) const;
  // Copies with ASCII letters changed to upper / lower case.
  VString upper() const;
  VString lower() const;

  void reset() override { value.clear(); }
  bool copyTo(VObject* other) const override;
  bool copyFrom(const VObject* other) override;
  void getFrom(VArchiver& archiver) override;
  void putTo(VArchiver& archiver) const override;
  bool isEqual(const VObject* other) const override;  // same text, for any VString
  std::uint32_t hash() const override;
  int compare(const VObject* other) const override;  // text order: 1, -1 or 0

 private:
  std::string value;
};

VCLASS_EXTERN(VString);
