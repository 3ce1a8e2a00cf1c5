/*
 * Supplies the archive format of the double matrix and its free operators, which forward to the
 * shared dense helpers. putTo writes the record head and then the elements in storage order, and
 * getFrom reads them back in the same order, so the two must change together.
 */
#include "Tarquil/numerics/MatrixDouble.h"

#include <cmath>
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
  putRecordHead(a);
  for (std::size_t i = 0; i < storageSize; ++i) a.putDouble(data[i]);
}

void MatrixDouble::getFrom(VArchiver& a) {
  // Only full matrices are ever written; another record here is damaged data.
  if (!fullAccess()) {
    NumericsRefuseRecord(a, "this matrix is not archived");
    return;
  }
  if (!getRecordHead(a, MatrixDoubleCls)) return;
  // Elements are read into a buffer first, so a read error or a value that is not finite leaves
  // the elements in data as they were.
  std::vector<double> values(storageSize);
  for (std::size_t i = 0; i < storageSize; ++i)
    if (!a.getDouble(values[i])) return;
  // No matrix written holds a value that is not finite.
  if (!AcceptFinite(a, values, "an element is not finite")) return;
  for (std::size_t i = 0; i < storageSize; ++i) data[i] = values[i];
}
