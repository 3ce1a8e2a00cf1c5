#pragma once

#include "platform/classlib/VObject.h"

class Photograph;
class SurfaceElement;

// What the VRML writer keeps for one face: the photograph chosen to colour or texture it
// (null when none shows it), its face mode (0 none, 1 colour, 2 texture) and, once
// scored, the length of the face's longest edge in model units and on the photograph in
// pixels, from which texture sizes follow. Neither face nor photograph is owned.
class TexturedFacePhoto : public VObject {
  VCLASS_DECLARE(TexturedFacePhoto);

 public:
  TexturedFacePhoto() = default;
  TexturedFacePhoto(Photograph* photo, SurfaceElement* face, int mode);
  ~TexturedFacePhoto() override;

  SurfaceElement* GetFace() const { return face; }
  Photograph* GetPhoto() const { return photo; }
  int GetMode() const { return mode; }
  double GetModelEdgeLength() const { return modelEdgeLength; }
  double GetPhotoEdgeLength() const { return photoEdgeLength; }

  // Measures the face's longest edge (the first of equal ones) in the model and between
  // its marks on the photograph. The lengths stay 0 when a corner has no position; both
  // corners of that edge must be marked on the photograph.
  void ScoreFacePhoto();
  // Photograph pixels per model unit along that edge; -1 before a usable score.
  double GetPixelsPerUnit() const;

 private:
  int mode = 0;
  double modelEdgeLength = 0;
  double photoEdgeLength = 0;
  SurfaceElement* face = nullptr;
  Photograph* photo = nullptr;
};
VCLASS_EXTERN(TexturedFacePhoto);
