#include "Tarquil/exchange/PlgFileReader.h"

PlgFileReader::PlgFileReader(const VString& p) : path(p) {}

PlgFileReader::~PlgFileReader() = default;  // the shape belongs to the caller

void PlgFileReader::Read() { read = true; }

ThreeDShape* PlgFileReader::GetShape() {
  if (!read) Read();
  return shape;
}

int PlgFileReader::GetExtraPointCount() {
  if (!read) Read();
  return 0;
}

void PlgFileReader::GetExtraPoint(int, double& x, double& y, double& z) {
  if (!read) Read();
  x = y = z = 0;
}
