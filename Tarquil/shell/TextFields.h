#pragma once

// A dialog's line edits kept from its model: typing in one hands the text to the model;
// showing the model sets each field whose text differs, which does not count as typing.

#include <functional>
#include <span>
#include <string>

class KarvinDialog;

// Typing in the line edit of each id calls edited(id, text), inside KarvinDialog::Guarded.
void ConnectTextFields(KarvinDialog& dialog, std::span<const int> ids,
                       std::function<void(int, const std::string&)> edited);
// Each id's line edit shows text(id); a field that shows it already is left as it is.
void ShowTextFields(KarvinDialog& dialog, std::span<const int> ids, const std::function<std::string(int)>& text);
