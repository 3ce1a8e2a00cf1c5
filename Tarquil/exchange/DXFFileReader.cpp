#include "Tarquil/exchange/DXFFileReader.h"

DXFFileReader::DXFFileReader(const VString& p) : path(p) {}

DXFFileReader::~DXFFileReader() = default;  // the shape belongs to the caller

ThreeDShape* DXFFileReader::GetShape(int& truncated) {
  read = true;
  truncated = stopped;
  return shape;
}
