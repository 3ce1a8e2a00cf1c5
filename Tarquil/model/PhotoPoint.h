#pragma once

#include "platform/classlib/VObject.h"
#include "Tarquil/framework/Registration.h"
#include "Tarquil/numerics/Point2DRandom.h"

class ChangeAgent;
class ChangeRecord;
class Photograph;

// Base of every mark on a photograph: an image position in pixels (x column,
// y row, each with its variance), the photograph it lies on (not owned), the
// undo list its moves go to, and the listeners told when it moves.
class PhotoPoint : public VObject {
  VCLASS_DECLARE(PhotoPoint);

 public:
  PhotoPoint();
  PhotoPoint(const Point2DRandom& position, ChangeAgent* changeAgent);
  // Position and photograph; no change agent, no listeners.
  PhotoPoint(const PhotoPoint& other);
  PhotoPoint& operator=(const PhotoPoint&) = delete;
  ~PhotoPoint() override;

  virtual int Reserved(int, int, int) { return 1; }
  virtual void SetPhotograph(Photograph* photo) { photograph = photo; }
  // Undo callback: a PositionChange moves the mark back (recording the move).
  virtual int UndoChange(ChangeRecord* record);
  // Records the old position for undo, moves, notifies MovementRegChng.
  virtual void SetPosition(const Point2DRandom& p);
  virtual int DiscardChange(ChangeRecord*) { return 1; }

  Point2DRandom GetPosition() const { return position; }
  Photograph* GetPhotograph() const { return photograph; }
  Registration* GetRegistration() { return &registration; }
  void SetChangeAgent(ChangeAgent* agent) { changeAgent = agent; }
  ChangeAgent* GetChangeAgent() const { return changeAgent; }
  void RecordPositionChange();
  int CoversChange(ChangeRecord* record, ChangeRecord* older);

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 protected:
  // Reads the position record (for old records of derived classes).
  void ReadPosition(VArchiver& a);

  Photograph* photograph = nullptr;
  ChangeAgent* changeAgent = nullptr;
  Point2DRandom position;
  Registration registration;
};
VCLASS_EXTERN(PhotoPoint);
