/*
 * Renders a dialog once and measures its direct children against the dialog, each other and their
 * own size hints, adding one line of text per fault. Geometry and font metrics settle most checks;
 * for combo boxes, pixels are compared too, between the combo rendered alone and the same area of
 * the whole dialog. Widget geometry is in logical pixels and the rendered images are in device
 * pixels, so rectangles are scaled before any image is cut.
 */
#include "tests/support/DialogLayout.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

std::string Name(const QWidget* w) {
  return (w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName())
      .toStdString();
}

std::string Rect(const QRect& r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height()) + ")";
}

// These controls hold a single line of text, so a height below the size hint cuts it. Labels and
// lists are left out, having height checks of their own.
bool OneLine(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// The rectangle of a combo box's text field, in the combo's own pixels.
QRect TextField(QComboBox* combo) {
  // Filled by hand because QComboBox keeps its initStyleOption protected. The style works out the
  // field from these values, so an editable or frameless combo can get a different rectangle.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.currentText = combo->currentText();
  option.frame = combo->hasFrame();
  return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                        combo);
}

// Whether the area holds a pixel much darker than the rest of it (drawn text).
bool HasText(const QImage& image) {
  // The start values are reversed so that the first pixel replaces both. An empty image leaves 0 -
  // 255, which counts as no text. Black on white gives 255 and passes; grey 160 on 240 gives 80
  // and does not.
  int lightest = 0, darkest = 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(image.pixel(x, y));
      lightest = std::max(lightest, grey);
      darkest = std::min(darkest, grey);
    }
  return lightest - darkest > 96;
}

// Logical to device pixels: at a ratio of 1.5, x 10 and width 101 become 15 and 152.
QRect Scaled(const QRect& r, qreal ratio) {
  return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio),
               qRound(r.height() * ratio));
}

}  // namespace

std::vector<std::string> DialogLayoutFaults(QWidget& dialog) {
  std::vector<std::string> faults;
  // The caption: its text and room at both ends for three title-bar buttons of a line
  // and a half each.
  const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
  // The 9 is two ends times three buttons times one and a half lines. With a font 16 high, that
  // adds 144 pixels to the text. An untitled dialog needs nothing.
  const int titleWidth = dialog.windowTitle().isEmpty()
                             ? 0
                             : titleFont.horizontalAdvance(dialog.windowTitle()) + 9 * titleFont.height();
  if (dialog.width() < titleWidth)
    faults.push_back("the title \"" + dialog.windowTitle().toStdString() + "\" needs " +
                     std::to_string(titleWidth) + " of the window's " + std::to_string(dialog.width()));
  const QPixmap shot = dialog.grab();
  const QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = shot.devicePixelRatio();
  // Only direct children are collected, so the contents of a nested container are not checked.
  // isVisibleTo tells whether a control would show along with the dialog, which therefore need not
  // be on screen itself.
  std::vector<QWidget*> shown;
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    // Controls wholly outside (a folded part of the dialog) are not seen.
    if (w->isVisibleTo(&dialog) && !w->isWindow() && w->geometry().intersects(dialog.rect()))
      shown.push_back(w);

  for (size_t i = 0; i < shown.size(); ++i) {
    QWidget* w = shown[i];
    const QRect g = w->geometry();
    if (!dialog.rect().contains(g))
      faults.push_back(Name(w) + " " + Rect(g) + " outside the dialog " + Rect(dialog.rect()));
    // Starting at i + 1 looks at each pair once. Controls that merely touch do not intersect: one
    // at x 0 with width 10 ends at pixel 9, beside a neighbour at x 10.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      QWidget* other = shown[j];
      const QRect o = other->geometry();
      if (!g.intersects(o)) continue;
      // In a group box; or a note written on a list.
      const auto holds = [](QWidget* outer, const QRect& a, QWidget* inner, const QRect& b) {
        return a.contains(b) && (qobject_cast<QGroupBox*>(outer) ||
                                 (qobject_cast<QAbstractScrollArea*>(outer) && qobject_cast<QLabel*>(inner)));
      };
      // Asked both ways round, since either control of the pair may be the container.
      if (holds(w, g, other, o) || holds(other, o, w, g)) continue;
      faults.push_back(Name(w) + " " + Rect(g) + " overlaps " + Name(other) + " " + Rect(o));
    }

    const QSize hint = w->sizeHint();
    if (OneLine(w) && hint.isValid() && g.height() < hint.height())
      faults.push_back(Name(w) + " is " + std::to_string(g.height()) + " high, needs " +
                       std::to_string(hint.height()));
    if (auto* push = qobject_cast<QPushButton*>(w)) {
      // The label's room: the button less its frame and margins (the style's floor of
      // a wider look aside).
      const QStyle* style = push->style();
      // A button 80 wide with a margin of 6 and a frame of 2 has 80 - 6 - 4 = 70 left, so a text
      // of 71 is reported. Push buttons end in this branch and never reach the minimum size check
      // below.
      const int room = g.width() - style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) -
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
      const int text = push->fontMetrics().horizontalAdvance(push->text());
      if (text > room)
        faults.push_back(Name(w) + " has room for " + std::to_string(room) + " of its text's " +
                         std::to_string(text));
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      const int line = area->fontMetrics().height() + 2 * area->frameWidth();
      if (g.height() < line) faults.push_back(Name(w) + " is lower than a line");
    } else if (const QSize least = w->minimumSizeHint();
               least.isValid() && (g.width() < least.width() || g.height() < least.height())) {
      faults.push_back(Name(w) + " " + Rect(g) + " below its minimum " +
                       std::to_string(least.width()) + "x" + std::to_string(least.height()));
    } else if (qobject_cast<QAbstractButton*>(w) && g.width() < hint.width()) {
      faults.push_back(Name(w) + " is " + std::to_string(g.width()) + " wide, its text needs " +
                       std::to_string(hint.width()));
    }
    // A separate test, not part of the chain above, so a label can be reported both for its
    // minimum and for its text. A wrapped label is judged by the height it needs at its present
    // width, an unwrapped one by both sides of its hint.
    if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull() && !label->text().isEmpty()) {
      const int needed = label->wordWrap() ? label->heightForWidth(g.width()) : hint.height();
      if (needed > g.height() || (!label->wordWrap() && hint.width() > g.width()))
        faults.push_back(Name(w) + " " + Rect(g) + " cuts its text \"" + label->text().toStdString() + "\"");
    }
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->count() > 0) {
      const QRect field = TextField(combo);
      const int textWidth = combo->fontMetrics().horizontalAdvance(combo->currentText());
      if (textWidth > field.width())
        faults.push_back(Name(w) + "'s text field is " + std::to_string(field.width()) +
                         " wide, \"" + combo->currentText().toStdString() + "\" needs " +
                         std::to_string(textWidth));
      // The text field as the combo draws it must be there, uncovered, in the dialog.
      const QImage own = combo->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
          Scaled(field, ratio));
      // The field is moved by the combo's position to find it in the dialog's picture. Both images
      // are RGB32, so they compare pixel by pixel, and a sibling drawn over the field makes them
      // differ.
      const QImage seen = image.copy(Scaled(field.translated(g.topLeft()), ratio));
      if (!HasText(own) || own != seen)
        faults.push_back(Name(w) + " does not show its current text \"" +
                         combo->currentText().toStdString() + "\"");
    }
  }
  return faults;
}
