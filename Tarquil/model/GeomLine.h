#pragma once

#include "Tarquil/model/GeomFeature.h"

// A two-point line of an imported shape.
class GeomLine : public GeomFeature {
  VCLASS_DECLARE(GeomLine);

 public:
  GeomLine() = default;
  ~GeomLine() override;

  void putTo(VArchiver& a) const override;
  void getFrom(VArchiver& a) override;
};
VCLASS_EXTERN(GeomLine);
