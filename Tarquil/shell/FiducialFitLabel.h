#pragma once

// A fiducial fit's description in a dialog's fixed label.

class QLabel;
struct FiducialFit;

// As much of the fit's description (DescribeFiducialFit) as `label` shows whole, word
// wrapped: each mark on a line of its own; else the marks run on, "; " between them; else
// the summary and the misfit's warning alone. The whole description, each mark on its
// own line, is the label's tooltip. Null: the label and its tooltip are cleared.
void ShowFiducialFit(QLabel* label, const FiducialFit* fit);

// Whether `label` shows all of its text, word wrapped when it wraps.
bool LabelShowsItsTextWhole(const QLabel* label);
