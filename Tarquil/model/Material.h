#pragma once

#include <memory>

#include "Tarquil/framework/Colour.h"
#include "platform/classlib/VObject.h"
#include "platform/classlib/VOrdCollect.h"
#include "platform/classlib/VString.h"

class Photograph;

// A material of features and points: a name, a kind, four colours, a preferred
// photograph as colour source and a stored number. Kind 0 is a colour material;
// kind 2 takes the average colour of the feature's pixels in a photograph.
class Material : public VObject {
  VCLASS_DECLARE(Material);

 public:
  Material();
  Material(const Material& other);
  Material& operator=(const Material& other);
  ~Material() override;

  void SetColours(const Colour& c1, const Colour& c2, const Colour& c3, const Colour& c4, double value);
  void GetColours(Colour& c1, Colour& c2, Colour& c3, Colour& c4, double& value) const;
  int GetKind() const { return kind; }
  void SetKind(int k) { kind = k; }
  Photograph* GetPhotograph() const { return photograph; }
  void SetPhotograph(Photograph* p) { photograph = p; }
  VString& GetName() { return name; }
  const VString& GetName() const { return name; }
  void SetName(const VString& n) { name = n; }
  double GetValue() const { return value; }
  bool operator==(const Material& other) const;

  // The white material that stands in for a missing one.
  static Material& DefaultMaterial();

  // The live instances (for what a failed read left behind).
  static bool IsLive(const Material* o);
  // A new list of every live instance (of every subclass), in order of construction;
  // the caller owns the list, not its elements.
  static std::unique_ptr<VOrdCollect> GetAll();

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;

 private:
  double value = 0.0;
  VString name;
  Photograph* photograph = nullptr;
  int kind = 0;
  Colour colours[4];  // colour 1 to 4
};
VCLASS_EXTERN(Material);
