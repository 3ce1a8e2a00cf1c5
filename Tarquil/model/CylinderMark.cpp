/*
 * Ties the four outline points on a photograph to a cylinder and keeps both ends of that link in
 * agreement. SetCylinder changes the mark's own pointer first and then has the old cylinder drop
 * it and the new one list it, while point changes travel on through Cylinder::MarkChanged. A
 * shared list of live marks lets holders of a bare pointer test it before use. The consistency
 * check asks its caller to delete a mark that cannot be kept.
 */
#include "Tarquil/model/CylinderMark.h"

#include <algorithm>
#include <vector>

#include "Tarquil/framework/ArchiveVersion.h"
#include "Tarquil/framework/ChangeAgent.h"
#include "Tarquil/framework/CheckHelpers.h"
#include "Tarquil/framework/Format.h"
#include "Tarquil/framework/UndoRecords.h"
#include "Tarquil/model/Cylinder.h"
#include "Tarquil/model/CylinderPoint.h"
#include "Tarquil/model/ModelArchive.h"
#include "Tarquil/model/ModelAssert.h"
#include "Tarquil/model/Photograph.h"
#include "platform/classlib/VString.h"

VCLASS_DEFINE(CylinderMark, VObject)

namespace {

std::vector<CylinderMark*>& Live() {
  // A function-local static is built on first use, so marks created during static initialization
  // find it ready.
  static std::vector<CylinderMark*> live;
  return live;
}

void AppendMessage(VOrdCollect* messages, int id) {
  if (messages) messages->add(new VString(LoadText(id).c_str()));
}

}  // namespace

CylinderMark::CylinderMark() { Live().push_back(this); }

// Delegating to the default constructor enters the mark in the live list. The points passed in
// become owned by the mark; a null array leaves the slots empty.
CylinderMark::CylinderMark(Photograph* p, CylinderPoint* pts[4]) : CylinderMark() {
  photograph = p;
  for (int i = 0; i < 4; ++i) points[i] = pts ? pts[i] : nullptr;
}

CylinderMark::~CylinderMark() {
  // Leaving the cylinder comes before the points are deleted, since RemoveMark can start a refit
  // and notify listeners. The mark still counts as live until the end.
  if (cylinder && Feature::IsLive(cylinder)) cylinder->RemoveMark(this);
  for (CylinderPoint*& p : points) {
    delete p;
    p = nullptr;
  }
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

std::unique_ptr<VOrdCollect> CylinderMark::GetMembers() {
  auto members = std::make_unique<VOrdCollect>();
  for (CylinderMark* m : Live()) members->add(m);
  return members;
}

// Compares addresses without following them, so a pointer to a deleted mark may be passed; null
// gives false.
bool CylinderMark::IsLive(const CylinderMark* m) {
  const auto& live = Live();
  return std::find(live.begin(), live.end(), m) != live.end();
}

// The undo record is submitted before the old cylinder lets go, because losing its last mark may
// remove that cylinder. Moving from A to B records A; undoing calls SetCylinder(A), which in turn
// submits a record for B. A mark that had no cylinder submits nothing.
void CylinderMark::SetCylinder(Cylinder* c) {
  Cylinder* old = cylinder;
  cylinder = c;
  if (old) {
    // A cylinder being destroyed is no state to go back to.
    if (changeAgent && !old->IsDestroying())
      changeAgent->SubmitChange(new CylinderChange(
          old, this, [this](ChangeRecord* r) { return UndoCylinderChange(r); }, [](ChangeRecord*) { return 1; },
          [](ChangeRecord*, ChangeRecord*) { return 0; }));
    old->RemoveMark(this);
  }
  if (c) c->AddMark(this);
}

int CylinderMark::UndoCylinderChange(ChangeRecord* record) {
  if (auto* c = dynamic_cast<CylinderChange*>(record)) SetCylinder(c->GetCylinder());
  return 1;
}

void CylinderMark::SetPoint(int where, CylinderPoint* p) {
  MODEL_ASSERT(where >= 0 && where <= 3, "where >= 0 && where <= 3");
  if (where < 0 || where > 3) return;
  if (points[where] != p) delete points[where];
  points[where] = p;
  // Filling the slots one at a time causes no refit until the fourth point is in, since
  // MarkChanged refits only for four.
  if (cylinder) cylinder->MarkChanged(this);
}

int CylinderMark::GetPointCount() const {
  int n = 0;
  for (CylinderPoint* p : points) n += p ? 1 : 0;
  return n;
}

void CylinderMark::PointMoved() {
  if (cylinder) cylinder->MarkChanged(this);
}

void CylinderMark::SetChangeAgent(ChangeAgent* agent) {
  changeAgent = agent;
  for (CylinderPoint* p : points)
    if (p) p->SetChangeAgent(agent);
}

// Unlike SetCylinder(nullptr), submits no undo record. A link to a cylinder no longer live is
// simply dropped.
void CylinderMark::LeaveCylinder() {
  // Removing the last mark may delete the cylinder: the link goes first.
  Cylinder* c = cylinder;
  cylinder = nullptr;
  if (c && Feature::IsLive(c)) c->RemoveMark(this);
}

// Pass 0 only reports; another pass repairs. When deleteMe is set the caller must delete the mark,
// even though a repair may return 1.
int CylinderMark::CheckConsistency(Project*, VOrdCollect* messages, int pass, int* deleteMe) {
  *deleteMe = 0;
  // A damaged mark is deleted by the caller; the class code is all that can be trusted.
  if (!VerifyClassCode("CylinderMark", classCode, kClassCode, pass != 0, messages)) {
    // A repair pass deletes the mark: its photograph must not keep listing it.
    if (pass != 0 && photograph && Photograph::IsLive(photograph)) photograph->ReleaseCylinderMark(this);
    *deleteMe = 1;
    return 0;
  }
  int result = 1;
  if (!cylinder) {
    if (pass == 0) {
      AppendMessage(messages, 1003);
      result = 0;
    } else {
      if (photograph) photograph->ReleaseCylinderMark(this);
      *deleteMe = 1;
      AppendMessage(messages, 1004);
      return 1;
    }
  } else if (!cylinder->GetMarks() || !cylinder->GetMarks()->containsSame(this)) {
    if (pass == 0) {
      AppendMessage(messages, 1005);
      result = 0;
    } else {
      // The link is already right and just the list entry is missing, so AddMark is enough; it
      // also refits.
      cylinder->AddMark(this);
      AppendMessage(messages, 1006);
    }
  }
  if (photograph) {
    if (!photograph->GetCylinderMarks()->containsSame(this)) {
      if (pass == 0) {
        AppendMessage(messages, 1009);
        result = 0;
      } else {
        photograph->AddCylinderMark(this);
        AppendMessage(messages, 1010);
      }
    }
  } else if (pass == 0) {
    AppendMessage(messages, 1007);
    result = 0;
  } else {
    LeaveCylinder();
    *deleteMe = 1;
    AppendMessage(messages, 1008);
  }
  // The loop goes on after a failure so that the remaining points are checked and can report too.
  // One missing or bad point out of four condemns the whole mark.
  bool sound = true;
  for (CylinderPoint* p : points) {
    int del = 0;
    if (!p || !p->CheckConsistency(nullptr, messages, pass != 0, &del) || del) sound = false;
  }
  if (!sound) {
    if (pass == 0) {
      AppendMessage(messages, 1011);
      result = 0;
    } else {
      LeaveCylinder();
      if (photograph) photograph->ReleaseCylinderMark(this);
      *deleteMe = 1;
      AppendMessage(messages, 1012);
    }
  }
  return result;
}

void CylinderMark::putTo(VArchiver& a) const {
  a.putDouble(1.1);
  a.putLong(static_cast<long>(classCode));
  a.putObject(cylinder, 0);
  a.putObject(photograph, 0);
  for (CylinderPoint* p : points) a.putObject(p, 0);
}

void CylinderMark::getFrom(VArchiver& a) {
  const double v = ReadArchiveVersion(a, CylinderMarkCls, 1.0, 1.1);
  if (v >= 1.1) classCode = static_cast<std::uint32_t>(ModelArchive::ReadLong(a));
  // The links are set directly rather than through SetCylinder, so loading starts no refit and
  // submits no undo record.
  cylinder = ModelArchive::Read<Cylinder>(a);
  photograph = ModelArchive::Read<Photograph>(a);
  // The mark owns its points: one it cannot claim (in another slot or mark) is refused.
  for (auto& p : points) p = ModelArchive::ReadOwned<CylinderPoint>(a);
}
