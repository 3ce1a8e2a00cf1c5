#pragma once

// Layout faults of a dialog as the user sees it: the dialog is rendered (grab()) and
// its shown controls checked against each other and against their own size hints.

#include <string>
#include <vector>

class QWidget;

// One line per fault: a title the window is too narrow for (its text and room for the
// window manager's buttons at both ends); and, naming controls by object name (those
// wholly outside the dialog, as in a folded part, are not seen): two shown sibling
// controls that overlap (a control wholly inside a group box is in it, and a label
// wholly inside a list is a note written on it);
// a control lower than its size hint (one-line controls) or narrower than its
// minimum; a push button or label too small for its text; a combo box whose current
// text is wider than its text field or is not drawn there; a control partly outside
// the dialog. Empty when all show whole.
std::vector<std::string> DialogLayoutFaults(QWidget& dialog);
