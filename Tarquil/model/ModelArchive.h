#pragma once

#include <cstdint>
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
  // Reads one record into an embedded member; the record must fill exactly that
  // member (not be null, a reference to another object, or of another class).
  static bool ReadInto(VArchiver& a, VObject& member);
  // Reads a record that may be null; anything else must be a T.
  template <class T>
  static T* Read(VArchiver& a) {
    return a.getObjectAs<T>(nullptr);
  }
  // Every element of a list just read must be a T; foreign elements are taken
  // out (not deleted: they may belong to others) and the read fails.
  template <class T>
  static bool ElementsAre(VArchiver& a, VOrdCollect* list) {
    if (!list) return true;
    std::vector<std::pair<int, bool>> foreign;  // index, made by the read
    for (int i = list->count() - 1; i >= 0; --i)
      if (!dynamic_cast<T*>(list->idAt(i))) foreign.emplace_back(i, list->madeByLastRead(i));
    if (foreign.empty()) return true;
    // Foreign elements are taken out; those the read made belong to nobody else.
    for (auto [i, made] : foreign) {
      VObject* o = list->idAt(i);
      list->removeAt(i);
      if (made) a.discardMade(o);
    }
    Refuse(a);
    return false;
  }
  // An object-name record that may be null; a version 2.0 file stores a plain string
  // instead, which is answered in legacy (not owned here) with a null name.
  static ObjectName* ReadName(VArchiver& a, VString*& legacy);
  // Marks the stream being read as damaged.
  static void Refuse(VArchiver& a);
  // A long or a double; 0 when nothing could be read.
  static long ReadLong(VArchiver& a);
  static double ReadDouble(VArchiver& a);
};

// The model objects a read makes that no owner reached. A camera lists its photographs,
// a photograph its station and marks, a mark its object point, each before the record
// that owns them; when the read fails part-way, deleting the top object leaves those
// behind (in the class-wide live lists, where a later repair would find them).
//
//   ReadLeftovers leftovers;          // before the read
//   ... the read fails, the top object is deleted ...
//   leftovers.Delete();
class ReadLeftovers {
 public:
  ReadLeftovers();
  // Deletes every photograph, mark, station, feature, object point, camera, object name
  // and material made since construction that is still alive.
  void Delete();

 private:
  std::unordered_set<const void*> before;
};

// Deep copy of an archivable object through a temporary file; into receives the copy
// when given. Null when the copy cannot be read back; throws FileException (disk full)
// when writing fails.
VObject* CloneThroughTempFile(const VObject* object, VObject* into);
