#include "Tarquil/exchange/ShapeFileReaders.h"

#include "Tarquil/exchange/DXFFileReader.h"
#include "Tarquil/exchange/PlgFileReader.h"
#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/model/ShapeFileReader.h"

namespace {

// The shape and the extra points.
class PlgShapeReader : public ShapeFileReader {
 public:
  ShapeFileContents Read(const VString& fileName) const override {
    ShapeFileContents read;
    try {
      PlgFileReader reader(fileName);
      read.shape.reset(reader.GetShape());
      const int n = reader.GetExtraPointCount();
      for (int i = 0; i < n; ++i) {
        double x = 0, y = 0, z = 0;
        reader.GetExtraPoint(i, x, y, z);
        read.extraPoints.emplace_back(x, y, z);
      }
    } catch (const FileException&) {
      // A missing or unreadable file (the reader has said so) gives no shape.
    }
    return read;
  }
};

// The shape, and whether the feature limit cut it.
class DxfShapeReader : public ShapeFileReader {
 public:
  ShapeFileContents Read(const VString& fileName) const override {
    ShapeFileContents read;
    DXFFileReader reader(fileName);
    int stopped = 0;
    read.shape.reset(reader.GetShape(stopped));
    read.truncated = stopped != 0;
    return read;
  }
};

}  // namespace

void InstallShapeFileReaders() {
  static const PlgShapeReader plg;
  static const DxfShapeReader dxf;
  ShapeFileReader::Install("PLG", &plg);
  ShapeFileReader::Install("DXF", &dxf);
}
