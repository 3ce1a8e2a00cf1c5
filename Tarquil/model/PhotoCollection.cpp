/*
 * Keeps the photographs in an owned list, hands out their numbers and answers searches by walking
 * the list in order. Collections enter themselves in a live list shared by this code, which lets
 * CheckConsistency tell a photograph held elsewhere from an orphan. ChoosePhotographForElement
 * builds a cache of the photographs whose image file exists; methods here that change the
 * membership drop it, because it holds bare pointers. Lists returned to callers borrow their
 * photographs.
 */
#include "Tarquil/model/PhotoCollection.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/model/LiveList.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ObjectPoint.h"
#include "Tarquil/model/Material.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Photograph.h"
#include "Tarquil/model/SurfaceElement.h"
#include "platform/classlib/FileHelpers.h"

VCLASS_DEFINE(PhotoCollection, VObject)

namespace {

// A function-local static is built on first use, so even a collection constructed during static
// initialisation finds the list ready.
LiveList<PhotoCollection>& Members() {
  static LiveList<PhotoCollection> members;
  return members;
}

// The log receives a heap-allocated string, which whoever empties the log must delete. A null log
// discards the message.
void LogId(VOrdCollect* log, int id, int value) {
  if (!log) return;
  VString text;
  text.prints(VString::fromId(id).gets(), value);
  log->add(new VString(text));
}

}  // namespace

PhotoCollection::PhotoCollection() { Members().Add(this); }

PhotoCollection::~PhotoCollection() {
  // The cache goes first, since its entries point at the photographs deleted next.
  existingPhotos.reset();
  photographs.deleteAll();
  Members().Remove(this);
}

// Scans for the highest number in use, starting from 0: an empty list gives 1, and numbers 1 and 3
// give 4. AddPhotograph calls this before adding p, so a number p already carries does not count.
void PhotoCollection::AssignNextNumber(Photograph* p) {
  int highest = 0;
  for (int i = 0; i < photographs.count(); ++i)
    highest = std::max(highest, static_cast<Photograph*>(photographs.idAt(i))->GetNumber());
  p->SetNumber(highest + 1);
}

void PhotoCollection::AddPhotograph(Photograph* p) {
  AssignNextNumber(p);
  photographs.add(p);
  p->SetChangeAgent(changeAgent);
  DropExistingPhotos();
}

int PhotoCollection::RemovePhotograph(Photograph* p) {
  // Removal deletes a photograph the list holds, and a cache kept past that point would have a
  // dangling pointer.
  DropExistingPhotos();
  return photographs.Remove(p) ? 1 : 0;
}

void PhotoCollection::SetChangeAgent(ChangeAgent* agent) {
  changeAgent = agent;
  for (int i = 0; i < photographs.count(); ++i) static_cast<Photograph*>(photographs.idAt(i))->SetChangeAgent(agent);
}

VOrdCollect* PhotoCollection::SelectPhotographs(int kind) {
  if (kind < 0 || kind > 4) return nullptr;
  auto list = std::make_unique<VOrdCollect>();
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    const bool take = kind == 0 || (kind == 1 && p->GetCameraStation()) || (kind == 2 && p->GetQuality() == 2) ||
                      (kind == 3 && p->GetQuality() != 0) || (kind == 4 && p->IsIncluded());
    if (take) list->add(p);
  }
  // An empty result is freed here and becomes null, so callers test the pointer and not the count.
  // A list that is returned belongs to the caller.
  return list->count() ? list.release() : nullptr;
}

int PhotoCollection::CountPhotographsWithStation(int goodOnly) {
  int n = 0;
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    if (p->GetCameraStation() && (!goodOnly || p->GetQuality() == 2)) ++n;
  }
  return n;
}

int PhotoCollection::HasPhotographWithStation() { return CountPhotographsWithStation(0) > 0 ? 1 : 0; }

Photograph* PhotoCollection::FindPhotographByNumber(int n) {
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    if (p->GetNumber() == n) return p;
  }
  return nullptr;
}

Photograph* PhotoCollection::FindPhotographByFile(const VString& name) {
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    if (p->GetFileName() == name) return p;
  }
  return nullptr;
}

// The number is written only on success, so after a result of 1 the caller's variable keeps its
// old value.
int PhotoCollection::FindCommonPhotograph(ObjectPoint* a, ObjectPoint* b, int* number) {
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    if (a->FindMarkedPoint(p) && b->FindMarkedPoint(p)) {
      *number = p->GetNumber();
      return 0;
    }
  }
  return 1;
}

int PhotoCollection::FindCommonCylinderPhotograph(Cylinder* a, Cylinder* b, int* number) {
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    if (p->FindCylinderMark(a) && p->FindCylinderMark(b)) {
      *number = p->GetNumber();
      return 0;
    }
  }
  return 1;
}

void PhotoCollection::ReplaceCylinder(Cylinder* oldCylinder, Cylinder* replacement) {
  for (int i = 0; i < photographs.count(); ++i)
    static_cast<Photograph*>(photographs.idAt(i))->ReplaceCylinder(oldCylinder, replacement);
}

void PhotoCollection::ReplaceObjectPoint(ObjectPoint* oldPoint, ObjectPoint* replacement) {
  for (int i = 0; i < photographs.count(); ++i)
    static_cast<Photograph*>(photographs.idAt(i))->ReplaceObjectPoint(oldPoint, replacement);
}

// Pass 0 reports without repairing, and 0 is returned from that pass alone. Pass 1 repairs the
// list's count and pass 3 its membership; the same pass number then goes to the check of the
// photographs themselves.
int PhotoCollection::CheckConsistency(Project* project, VOrdCollect* messages, int pass) {
  int result = 1;
  if (pass == 0 || pass == 1) {
    const int walked = CountItems(&photographs);
    if (walked != photographs.count()) {
      if (pass == 0) {
        if (messages) {
          VString text;
          text.prints(VString::fromId(861).gets(), walked, photographs.count());
          messages->add(new VString(text));
        }
        result = 0;
      } else {
        RebuildCollection(&photographs);
        LogId(messages, 862, photographs.count());
      }
    }
  }
  // Photographs of this project: those it holds, and orphans (held by no other
  // collection) taken with a camera that its photographs use.
  auto ours = [&](Photograph* p) {
    if (photographs.containsSame(p)) return true;
    // Another collection's claim is tested before the camera, so two projects sharing a camera do
    // not take each other's photographs.
    for (PhotoCollection* other : Members().Items())
      if (other != this && other->photographs.containsSame(p)) return false;
    for (int i = 0; i < photographs.count(); ++i)
      if (p->GetCamera() && static_cast<Photograph*>(photographs.idAt(i))->GetCamera() == p->GetCamera()) return true;
    return false;
  };
  if (pass == 3) {
    VOrdCollect all;
    Photograph::GetAllPhotographs(all);
    VOrdCollect adopted;
    for (int i = 0; i < all.count(); ++i)
      if (ours(static_cast<Photograph*>(all.idAt(i)))) adopted.add(all.idAt(i));
    // If the list holds two photographs using one camera and a live orphan uses that camera too,
    // adopted has 3 against 2 and the list is replaced.
    if (adopted.count() != photographs.count()) {
      photographs.ReplaceContents(adopted);
      DropExistingPhotos();
      LogId(messages, 863, photographs.count());
    }
  }
  VOrdCollect all;
  Photograph::GetAllPhotographs(all);
  std::vector<Photograph*> doomed;
  for (int i = 0; i < all.count(); ++i) {
    auto* p = static_cast<Photograph*>(all.idAt(i));
    if (!ours(p)) continue;
    int deleteMe = 0;
    if (!p->CheckConsistency(project, messages, pass, &deleteMe)) result = 0;
    if (deleteMe && pass != 0) doomed.push_back(p);
  }
  // Deleted after the walk.
  for (Photograph* p : doomed) {
    DropExistingPhotos();
    // Remove deletes a photograph the list holds. For an orphan it answers false, and the orphan
    // is deleted directly.
    if (!photographs.Remove(p)) delete p;
  }
  return result;
}

void PhotoCollection::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putObject(&photographs, 0);
}

void PhotoCollection::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, PhotoCollectionCls, 1.0, 1.1);
  if (ModelArchive::ReadInto(a, photographs)) ModelArchive::OwnedElementsAre<Photograph>(a, &photographs);
  // Records older than 1.1 are numbered by their place in the list, so the second photograph
  // becomes 2.
  if (v < 1.1)
    for (int i = 0; i < photographs.count(); ++i) static_cast<Photograph*>(photographs.idAt(i))->SetNumber(i + 1);
  DropExistingPhotos();
}

VOrdCollect* PhotoCollection::GetPhotographsMarking(SurfaceElement* e) {
  auto list = std::make_unique<VOrdCollect>();
  for (int i = 0; i < photographs.count(); ++i) {
    auto* p = static_cast<Photograph*>(photographs.idAt(i));
    if (e && e->IsMarkedIn(p)) list->add(p);
  }
  return list->count() ? list.release() : nullptr;
}

namespace {
bool ImageFileExists(const Photograph* p) { return p && classlib::FileExists(p->GetFileName().gets()); }
}  // namespace

// Tries three sources in turn: the photograph named by the material, the highest-priority one that
// e faces and is marked in, then one that shows its front. Photographs without an existing image
// file are passed over in all three.
Photograph* PhotoCollection::ChoosePhotographForElement(SurfaceElement* e) {
  // Stands in when e is null or has no material, so the material can be asked for its photograph
  // without a further test.
  Material fallback;
  Material* material = e && e->GetMaterial() ? e->GetMaterial() : &fallback;
  if (ImageFileExists(material->GetPhotograph())) return material->GetPhotograph();
  // The file checks run once and serve later elements until the cache is dropped.
  if (!existingPhotos) {
    existingPhotos = std::make_unique<VOrdCollect>();
    for (int i = 0; i < photographs.count(); ++i) {
      auto* p = static_cast<Photograph*>(photographs.idAt(i));
      if (ImageFileExists(p)) existingPhotos->add(p);
    }
  }
  MODEL_ASSERT(existingPhotos, "existingPhotos");
  if (!e || existingPhotos->count() == 0) return nullptr;
  Photograph* best = nullptr;
  for (int i = 0; i < existingPhotos->count(); ++i) {
    auto* p = static_cast<Photograph*>(existingPhotos->idAt(i));
    // Preset to 1, so a call that leaves the flag untouched cannot qualify the photograph.
    int notMarked = 1;
    // The strict comparison keeps the earlier photograph when priorities are equal.
    if (e->FacesPhotograph(p, &notMarked) == 1 && !notMarked && (!best || p->GetPriority() > best->GetPriority()))
      best = p;
  }
  if (best) return best;
  int bestMarked = -1;
  for (int i = 0; i < existingPhotos->count(); ++i) {
    auto* p = static_cast<Photograph*>(existingPhotos->idAt(i));
    if (e->ShowsFrontIn(p) != 1) continue;
    int marked = 0;
    for (int k = 0; k < 3; ++k) {
      ObjectPoint* op = e->GetPoint(k);
      if (op && op->FindMarkedPoint(p)) ++marked;
    }
    // Priority outranks the number of marked corners, which only breaks ties. With priorities 2,
    // 5, 5 and 3, 1, 2 marked corners, the second replaces the first and the third then wins by 2
    // corners to 1.
    if (!best || p->GetPriority() > best->GetPriority() ||
        (p->GetPriority() == best->GetPriority() && marked > bestMarked)) {
      best = p;
      bestMarked = marked;
    }
  }
  return best;
}
