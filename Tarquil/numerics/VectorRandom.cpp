/*
 * Archives a random vector as version number 1.0 followed by the matrix data, and reads no further
 * when the version is refused.
 */
#include "Tarquil/numerics/VectorRandom.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VectorRandom, MatrixRandom)

void VectorRandom::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  MatrixRandom::putTo(a);
}

void VectorRandom::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, VectorRandomCls, 1.0, 1.0, version)) return;
  MatrixRandom::getFrom(a);
}
