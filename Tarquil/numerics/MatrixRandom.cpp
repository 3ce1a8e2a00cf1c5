#include "Tarquil/numerics/MatrixRandom.h"

#include <cstdint>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(MatrixRandom, VObject)

MatrixRandom operator+(const MatrixRandom& A, const MatrixRandom& B) { return DenseSum(A, B); }

MatrixRandom operator-(const MatrixRandom& A, const MatrixRandom& B) { return DenseDifference(A, B); }

MatrixRandom operator*(const MatrixRandom& A, const RandomVariable& r) { return DenseScaled(A, r); }

void MatrixRandom::putTo(VArchiver& a) const {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  a.putDouble(1.0);
  a.putLong(numRows);
  a.putLong(numCols);
  for (std::size_t i = 0; i < storageSize; ++i) a.putObject(&data[i], 0);
}

void MatrixRandom::getFrom(VArchiver& a) {
  double version = 0.0;
  if (!NumericsReadVersion(a, MatrixRandomCls, 1.0, 1.0, version)) return;
  std::int32_t r = 0;
  std::int32_t c = 0;
  if (!a.getLong(r) || !a.getLong(c)) return;
  if (r != numRows || c != numCols) {
    NumericsRefuseRecord(a, NumericsFormatSize("stored size", r, c, numRows, numCols).c_str());
    return;
  }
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
