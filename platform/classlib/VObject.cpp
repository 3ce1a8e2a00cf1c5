/*
 * Supplies the root class's default behaviour and the single route by which library errors are
 * shown. Identity and address stand in for equality, hash and order, copying is refused, and
 * archiving fails with a message until a subclass overrides it. Messages pass through error() to
 * ReportClassLibError(), which calls the installed handler or prints to stderr.
 */
#include "platform/classlib/VObject.h"

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "platform/classlib/VArchiver.h"

VClassRecord* VObjectCls = nullptr;
static VObject* makeVObject() { return new VObject; }
static VClassRecord VObjectClsRecord(&VObjectCls, "VObject", &makeVObject, sizeof(VObject),
                                     static_cast<VClassRecord**>(nullptr));
// The comma expression runs setArchivable during static initialization, after the record above it,
// as definitions in one file are initialized in order.
[[maybe_unused]] static const bool VObjectClsArchivable = (VObjectClsRecord.setArchivable(false), true);

namespace {

ClassLibErrorHandler& errorHandler() {
  // A function-local static is built on first use, so errors can be reported even while other
  // files' statics are being initialized.
  static ClassLibErrorHandler handler;
  return handler;
}

std::string notArchivableText(const VObject* obj) {
  char text[200];
  std::snprintf(text, sizeof text, "Class %s is not archivable", obj->className());
  return text;
}

}  // namespace

ClassLibErrorHandler SetClassLibErrorHandler(ClassLibErrorHandler handler) {
  ClassLibErrorHandler old = std::move(errorHandler());
  // The old handler was moved from and has no specified value until this assignment.
  errorHandler() = std::move(handler);
  return old;
}

void ReportClassLibError(const std::string& text, const std::string& caption) {
  if (errorHandler()) {
    errorHandler()(text, caption);
  } else {
    std::cerr << caption << ": " << text << std::endl;
  }
}

// Derived parts are already destroyed here, so only the object's address is of use to the
// archiver.
VObject::~VObject() { VArchiver::freed(this); }

VClassRecord* VObject::getClass() const { return VObjectCls; }

void VObject::reset() {}

bool VObject::copyTo(VObject*) const { return false; }

bool VObject::copyFrom(const VObject*) { return false; }

// Drops the extra arguments and calls the virtual one-argument form, so a subclass overriding that
// one serves both.
void VObject::getFrom(VArchiver& archiver, void*, int) { getFrom(archiver); }

void VObject::getFrom(VArchiver& archiver) {
  // The body cannot be skipped, so the rest of the stream is unreadable.
  archiver.setError(VArchiver::kNotArchivable, notArchivableText(this).c_str());
}

void VObject::putTo(VArchiver& archiver) const {
  error(notArchivableText(this).c_str());
  // A record without its body makes the whole stream unreadable.
  archiver.setReportedFailure();
}

bool VObject::isEqual(const VObject* other) const { return this == other; }

std::uint32_t VObject::hash() const {
  // Keeps the low 31 bits of the address: one ending in f0000010 hashes to 0x70000010. A subclass
  // that redefines isEqual by value must redefine hash too if equal objects are to hash alike.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)) & 0x7fffffffu;
}

int VObject::compare(const VObject* other) const {
  // Addresses are compared as integers because relational comparison of unrelated pointers has no
  // specified result.
  auto a = reinterpret_cast<std::uintptr_t>(this);
  auto b = reinterpret_cast<std::uintptr_t>(other);
  return a > b ? 1 : (a < b ? -1 : 0);
}

void VObject::error(const char* text) const { ReportClassLibError(text ? text : "", "ERROR!"); }

bool VObject::free() {
  // The object must come from new, and the caller may not touch it afterwards.
  delete this;
  return true;
}

bool VObject::isA(const VClassRecord* cls) const {
  const VClassRecord* mine = getClass();
  return cls && mine && mine->isKindOf(cls);
}

const char* VObject::className() const {
  const VClassRecord* r = getClass();
  return r ? r->name() : "";
}
