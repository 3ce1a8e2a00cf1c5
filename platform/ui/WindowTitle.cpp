#include "platform/ui/WindowTitle.h"

#include <QApplication>
#include <QFontMetrics>

int WidthForTitle(const QString& title) {
  if (title.isEmpty()) return 0;
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  // Three title-bar buttons of about one and a half lines each, at either end.
  return metrics.horizontalAdvance(title) + 9 * metrics.height();
}
