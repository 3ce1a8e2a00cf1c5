/*
 * Finds a bitmap by name, first among the Qt resources and then by asking each registered maker
 * until one returns a non-empty image.
 */
#include "Tarquil/shell/BitmapResource.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <vector>

namespace {
// A function-local static exists from its first use, so makers can be added from static
// initialisers in whatever order these run.
std::vector<BitmapMaker>& Makers() {
  static std::vector<BitmapMaker> makers;
  return makers;
}
}  // namespace

void AddBitmapMaker(BitmapMaker maker) {
  std::vector<BitmapMaker>& makers = Makers();
  if (maker && std::find(makers.begin(), makers.end(), maker) == makers.end()) makers.push_back(maker);
}

QImage LoadBitmapResource(const char* name) {
  if (!name || !*name) return QImage();
  const QString path = QStringLiteral(":/bitmaps/%1.png").arg(QString::fromUtf8(name));
  if (QFile::exists(path)) {
    QImage image(path);
    if (!image.isNull()) return image;
  }
  for (BitmapMaker maker : Makers()) {
    QImage image = maker(name);
    if (!image.isNull()) return image;
  }
  return QImage();
}
