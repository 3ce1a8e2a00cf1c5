#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

class VObject;
class VClassRecord;
class VArchiver;

// Makes a default instance of a class; null for a class that cannot be made on its own.
using VClassFactory = VObject* (*)();

// One static record per archivable class: its name, a factory for a default instance,
// its instance size and up to three parents. Parents are given as the addresses of the
// parents' class-pointer variables (`VObjectCls`, ...), read only when a test runs, so
// the order in which static records are built does not matter.
//
// Register a class with the macros below rather than by hand:
//
//   // Camera.h
//   class Camera : public VObject {
//     VCLASS_DECLARE(Camera);     // getClass() override and the factory; leaves access public
//    public:
//     Camera();
//     void putTo(VArchiver& a) const override;
//     void getFrom(VArchiver& a) override;
//     ...
//   };
//   VCLASS_EXTERN(Camera);        // extern VClassRecord* CameraCls;
//
//   // Camera.cpp
//   VCLASS_DEFINE(Camera, VObject)          // record "Camera", parent VObject
//
// Use VCLASS_DEFINE_ABSTRACT for a class without a usable default constructor (its
// factory gives null) and VCLASS_DEFINE_NAMED when the archived name differs from the
// C++ name; VCLASS_DEFINE_FULL(Class, Parent, "Name", expression) takes the factory's
// expression (`new Class(0)`, `Class::Create()`). The macros must be used inside the
// namespace that holds the class, with the unqualified class name. Libraries are
// linked whole, so every record registers before main() runs.
class VClassRecord {
 public:
  VClassRecord(VClassRecord** classPointer, const char* name, VClassFactory factory, std::size_t size,
               VClassRecord** parent1);
  VClassRecord(VClassRecord** classPointer, const char* name, VClassFactory factory, std::size_t size,
               VClassRecord** parent1, VClassRecord** parent2);
  VClassRecord(VClassRecord** classPointer, const char* name, VClassFactory factory, std::size_t size,
               VClassRecord** parent1, VClassRecord** parent2, VClassRecord** parent3);
  ~VClassRecord();  // removes the record from the class table
  VClassRecord(const VClassRecord&) = delete;
  VClassRecord& operator=(const VClassRecord&) = delete;

  const char* name() const { return className; }
  // True when this record is `other` or one of its ancestors is (depth-first, first parent first).
  bool isKindOf(const VClassRecord* other) const;
  // A new default instance (caller owns), or null for a class that cannot be made.
  VObject* newInstance() const;
  std::size_t instanceSize() const { return size; }
  // True when the class reads itself from an archive (it or a base below VObject
  // overrides getFrom); an archive may only make objects of such classes. Records made
  // by the macros below know it; others count as archivable.
  bool isArchivable() const { return archivable; }
  void setArchivable(bool on) { archivable = on; }
  // Instance size minus the first parent's instance size.
  std::size_t ownSize() const;
  VClassRecord* parent(int i) const;  // 0..2; null when absent

 private:
  VClassFactory factory;
  VClassRecord** parents[3];
  const char* className;
  std::size_t size;
  bool archivable = true;
};

// The one table of all registered records, in registration order.
class VClassTable {
 public:
  static VClassTable& instance();
  void add(VClassRecord* record);
  void remove(VClassRecord* record);
  // First record registered under exactly this name (case-sensitive), or null.
  VClassRecord* find(const char* name) const;
  int count() const { return static_cast<int>(records.size()); }

 private:
  VClassTable() = default;
  std::vector<VClassRecord*> records;
};

// The record registered under exactly this name, or null.
VClassRecord* findClass(const char* name);
// A new default instance of the named class (caller owns), or null when unknown or abstract.
VObject* createByName(const char* name);

#define VCLASS_DECLARE(Class) \
 public:                      \
  VClassRecord* getClass() const override; \
  [[maybe_unused]] static VClassRecord* classRecord(); \
  [[maybe_unused]] static bool vclassArchivable(); \
  static VObject* vclassCreate()

namespace vclass_detail {
// The class that declares the getFrom(VArchiver&) found from a class: VObject itself
// when no class below it reads a body.
template <class Declaring>
constexpr bool ReadsBody(void (Declaring::*)(VArchiver&)) {
  return !std::is_same_v<Declaring, VObject>;
}
}  // namespace vclass_detail

#define VCLASS_EXTERN(Class) extern VClassRecord* Class##Cls

#define VCLASS_DEFINE_FULL(Class, Parent, Name, Factory)                                              \
  VClassRecord* Class##Cls = nullptr;                                                                 \
  VObject* Class::vclassCreate() { return Factory; }                                                  \
  VClassRecord* Class::getClass() const { return Class##Cls; }                                        \
  VClassRecord* Class::classRecord() { return Class##Cls; }                                           \
  bool Class::vclassArchivable() { return vclass_detail::ReadsBody(&Class::getFrom); }                 \
  static VClassRecord Class##ClsRecord(&Class##Cls, Name, &Class::vclassCreate, sizeof(Class), &Parent##Cls); \
  [[maybe_unused]] static const bool Class##ClsArchivable =                                           \
      (Class##ClsRecord.setArchivable(Class::vclassArchivable()), true);

#define VCLASS_DEFINE(Class, Parent) VCLASS_DEFINE_FULL(Class, Parent, #Class, new Class)
#define VCLASS_DEFINE_NAMED(Class, Parent, Name) VCLASS_DEFINE_FULL(Class, Parent, Name, new Class)
#define VCLASS_DEFINE_ABSTRACT(Class, Parent) VCLASS_DEFINE_FULL(Class, Parent, #Class, nullptr)
