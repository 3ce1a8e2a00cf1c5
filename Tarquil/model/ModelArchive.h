#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/classlib/VArchiver.h"
#include "platform/classlib/VIterator.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"

class ObjectName;
class VString;

// Reading helpers of the model's archive bodies. A damaged or foreign record
// sets the archiver's error (so the whole read fails) rather than being misused.
class ModelArchive {
 public:
  // Reads one record into an embedded member (VArchiver::readInPlace).
  static bool ReadInto(VArchiver& a, VObject& member) { return a.readInPlace(member); }
  // Reads a record that may be null; anything else must be a T.
  template <class T>
  static T* Read(VArchiver& a) {
    return a.getObjectAs<T>(nullptr);
  }
  // A record the reader owns from now on (null or a T): claimed from the archiver, so
  // that no container frees it; one that cannot be claimed (a member of another, one
  // still being read, one owned already) is refused and not kept.
  template <class T>
  static T* ReadOwned(VArchiver& a) {
    T* got = a.getObjectAs<T>(nullptr);
    if (a.claim(got)) return got;
    Refuse(a);
    return nullptr;
  }
  // Every element of a list just read must be a T; foreign elements are taken
  // out and the read fails. Those the read made and nobody owns are freed.
  template <class T>
  static bool ElementsAre(VArchiver& a, VOrdCollect* list) {
    if (!list) return true;
    // All of them leave the list before any is freed: freeing one (a station, say) may
    // walk lists that would still hold another, or the same one again.
    std::vector<VObject*> foreign;
    for (int i = list->count() - 1; i >= 0; --i) {
      VObject* o = list->idAt(i);
      if (dynamic_cast<T*>(o)) continue;
      list->removeAt(i);
      if (std::find(foreign.begin(), foreign.end(), o) == foreign.end()) foreign.push_back(o);
    }
    if (foreign.empty()) return true;
    for (VObject* o : foreign) Discard(a, o);
    Refuse(a);
    return false;
  }
  // A list that owns its elements claims them; one it cannot claim (owned by another
  // reader, read in place, or twice in the list) is taken out, not deleted, and the
  // read fails. One still being read (it refers back to the list's owner) is put back
  // and claimed when its read has succeeded, when it is a `cls`.
  static bool ClaimElements(VArchiver& a, VOrdCollect* list, const VClassRecord* cls = nullptr) {
    if (!list) return true;
    bool refused = false;
    for (int i = 0; i < list->count(); ++i) {
      if (a.claim(list->idAt(i))) continue;
      if (a.claimWhenRead(list->idAt(i), list, i, cls)) {
        --i;
        continue;
      }
      list->removeAt(i--);
      refused = true;
    }
    if (refused) Refuse(a);
    return !refused;
  }
  // ElementsAre for a list that owns its elements: they are claimed as well.
  template <class T>
  static bool OwnedElementsAre(VArchiver& a, VOrdCollect* list) {
    // Claimed also when some are foreign: the owner deletes what stays in the list.
    const bool same = ElementsAre<T>(a, list);
    return ClaimElements(a, list, T::classRecord()) && same;
  }
  // Frees `obj` when the read in progress made it and nobody owns it (VArchiver::discard).
  static void Discard(VArchiver& a, VObject* obj) { a.discard(obj); }
  // An object-name record that may be null; a version 2.0 file stores a plain string
  // instead, which is answered in legacy (not owned here) with a null name. `holder`
  // holds a string the read made, so that the string goes when the holder's read fails.
  static ObjectName* ReadName(VArchiver& a, VString*& legacy, const VObject* holder);
  // Marks the stream being read as damaged (VArchiver::refuse).
  static void Refuse(VArchiver& a) { a.refuse(); }
  // A long or a double; 0 when nothing could be read.
  static long ReadLong(VArchiver& a);
  static double ReadDouble(VArchiver& a);
};

// Who frees what a failed read made, one rule for every reader:
//   - the archiver frees what it made that nobody claimed (the failed object and what
//     it holds);
//   - a reader gives up an object it read and nobody owns (a shape's strays, a failed
//     feature's points, a foreign element) with VArchiver::discard, which hands it to
//     the archiver's set-aside hook: the ReadLeftovers attached to it, or, with none
//     attached, deletion at once;
//   - after the read, the caller deletes the top object (which frees what it claimed) and
//     then ReadLeftovers::Delete, for what was set aside and for the model objects an
//     owner claimed that the top object no longer reaches. A camera lists its
//     photographs, a photograph its station and marks, a mark its object point, each
//     before the record that owns them; when the read fails part-way, these stay in the
//     class-wide live lists, where a later repair would find them.
//
//   ReadLeftovers leftovers;          // before the archiver, so that it outlives it
//   VArchiver a(path, 1);
//   leftovers.Attach(a);
//   ... the read fails, the top object is deleted ...
//   leftovers.Delete();
class ReadLeftovers {
 public:
  ReadLeftovers();
  // Frees what is still set aside (a read that was not followed by Delete).
  ~ReadLeftovers();
  ReadLeftovers(const ReadLeftovers&) = delete;
  ReadLeftovers& operator=(const ReadLeftovers&) = delete;
  // Becomes `a`'s set-aside hook. A shape's vertices and features (whose destructors
  // touch no other object) are kept until Delete; anything else discarded is deleted at
  // once, as its destructor may reach objects the failed read frees.
  void Attach(VArchiver& a);
  // Deletes what was set aside, then every photograph, mark, station, feature, object
  // point, camera, object name, material, fiducial mark and fiducial made since
  // construction that is still alive.
  void Delete();

 private:
  void SetAside(VObject* obj);
  std::unordered_set<const void*> before;
  std::vector<std::unique_ptr<VObject>> setAside;
};

// Deep copy of an archivable object through a temporary file; into receives the copy
// when given. Null when the copy cannot be read back; throws FileException (disk full)
// when writing fails.
VObject* CloneThroughTempFile(const VObject* object, VObject* into);
