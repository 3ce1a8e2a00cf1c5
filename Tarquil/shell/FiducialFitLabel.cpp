/*
 * Fits a description into a label of fixed size by trying shorter wordings in turn; the last is
 * set without being measured.
 */
#include "Tarquil/shell/FiducialFitLabel.h"

#include <string>

#include <QLabel>

#include "Tarquil/model/FiducialFit.h"

bool LabelShowsItsTextWhole(const QLabel* label) {
  const QRect room = label->contentsRect();
  // The font metrics wrap only when told to, so the label's own setting is passed on.
  const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
  const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
  return needed.height() <= room.height() && needed.width() <= room.width();
}

void ShowFiducialFit(QLabel* label, const FiducialFit* fit) {
  if (!label) return;
  if (!fit) {
    label->clear();
    label->setToolTip(QString());
    return;
  }
  // Comes before the measuring, which reads the label's wrapping and text.
  label->setWordWrap(true);
  const QString whole = QString::fromStdString(DescribeFiducialFit(*fit, true));
  label->setToolTip(fit->residuals.empty() ? QString() : whole);
  label->setText(whole);
  if (LabelShowsItsTextWhole(label)) return;
  label->setText(QString::fromStdString(DescribeFiducialFit(*fit, true, "; ")));
  if (LabelShowsItsTextWhole(label)) return;
  label->setText(QString::fromStdString(DescribeFiducialFit(*fit, false)));
}
