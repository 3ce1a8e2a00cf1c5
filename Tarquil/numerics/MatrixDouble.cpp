#include "Tarquil/numerics/MatrixDouble.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "Tarquil/numerics/NumericsAssert.h"
#include "Tarquil/numerics/NumericsSupport.h"
#include "platform/classlib/VArchiver.h"

VCLASS_DEFINE(MatrixDouble, VObject)

MatrixDouble operator+(const MatrixDouble& A, const MatrixDouble& B) { return DenseSum(A, B); }

MatrixDouble operator-(const MatrixDouble& A, const MatrixDouble& B) { return DenseDifference(A, B); }

MatrixDouble operator*(const MatrixDouble& A, double x) { return DenseScaled(A, x); }

void MatrixDouble::putTo(VArchiver& a) const {
  NUMERICS_ASSERT(fullAccess(), "fullAccess()");
  a.putDouble(1.0);
  a.putLong(numRows);
  a.putLong(numCols);
  for (std::size_t i = 0; i < storageSize; ++i) a.putDouble(data[i]);
}

void MatrixDouble::getFrom(VArchiver& a) {
  // Only full matrices are ever written; another record here is damaged data.
  if (!fullAccess()) {
    NumericsRefuseRecord(a, "this matrix is not archived");
    return;
  }
  double version = 0.0;
  if (!NumericsReadVersion(a, MatrixDoubleCls, 1.0, 1.0, version)) return;
  std::int32_t r = 0;
  std::int32_t c = 0;
  if (!a.getLong(r) || !a.getLong(c)) return;
  // A matrix keeps its size: a record of another size is refused before anything is stored.
  if (r != numRows || c != numCols) {
    NumericsRefuseRecord(a, NumericsFormatSize("stored size", r, c, numRows, numCols).c_str());
    return;
  }
  std::vector<double> values(storageSize);
  for (std::size_t i = 0; i < storageSize; ++i)
    if (!a.getDouble(values[i])) return;
  // No matrix written holds a value that is not finite.
  if (!AcceptFinite(a, values, "an element is not finite")) return;
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = values[i];
}
