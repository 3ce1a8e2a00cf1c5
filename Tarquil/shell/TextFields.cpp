/*
 * Ties a dialog's line edits to one callback and fills them from one function, both keyed by
 * control id.
 */
#include "Tarquil/shell/TextFields.h"

#include <memory>

#include <QLineEdit>

#include "Tarquil/framework/KarvinDialog.h"

void ConnectTextFields(KarvinDialog& dialog, std::span<const int> ids,
                       std::function<void(int, const std::string&)> edited) {
  // All connections share one copy of the callback, which lives until the last of them is gone.
  auto shared = std::make_shared<std::function<void(int, const std::string&)>>(std::move(edited));
  for (int id : ids)
    QObject::connect(dialog.Control<QLineEdit>(id), &QLineEdit::textEdited, &dialog, [shared, id](const QString& text) {
      KarvinDialog::Guarded([&] {
        (*shared)(id, text.toStdString());
        return 1;
      });
    });
}

void ShowTextFields(KarvinDialog& dialog, std::span<const int> ids, const std::function<std::string(int)>& text) {
  for (int id : ids) {
    auto* edit = dialog.Control<QLineEdit>(id);
    const QString shown = QString::fromStdString(text(id));
    // Setting equal text would still move the cursor and clear the undo history. setText does not
    // emit textEdited, so filling never calls the callback.
    if (edit->text() != shown) edit->setText(shown);
  }
}
