#include "Tarquil/numerics/MatrixRandom.h"

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(MatrixRandom, VObject)

MatrixRandom operator+(const MatrixRandom& A, const MatrixRandom& B) { return DenseSum(A, B); }

MatrixRandom operator-(const MatrixRandom& A, const MatrixRandom& B) { return DenseDifference(A, B); }

MatrixRandom operator*(const MatrixRandom& A, const RandomVariable& r) { return DenseScaled(A, r); }

void MatrixRandom::putTo(VArchiver& a) const {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  putRecordHead(a);
  for (std::size_t i = 0; i < storageSize; ++i) a.putObject(&data[i], 0);
}

void MatrixRandom::getFrom(VArchiver& a) {
  if (!getRecordHead(a, MatrixRandomCls)) return;
  for (std::size_t i = 0; i < storageSize; ++i) {
    VObject* got = a.getObject(&data[i]);
    if (a.errorCode() != 0) return;
    // Each element is a record of its own, read in place; anything else (a null record, a
    // reference to another object) is damaged data.
    if (got != &data[i]) {
      NumericsRefuseRecord(a, "an element is not a random-variable record");
      return;
    }
  }
}
