/*
 * Archives a vector as its own version number, 1.0, followed by the matrix data, and stops reading
 * when the version is refused.
 */
#include "Tarquil/numerics/VectorDouble.h"

#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(VectorDouble, MatrixDouble)

void VectorDouble::putTo(VArchiver& a) const {
  a.putDouble(1.0);
  MatrixDouble::putTo(a);
}

void VectorDouble::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, VectorDoubleCls, 1.0, 1.0, version)) return;
  MatrixDouble::getFrom(a);
}
