/*
 * Keeps the dialog templates in one map keyed by name, which is built on first use so that static
 * registrars in other sources can fill it in whatever order they start.
 */
#include "Tarquil/framework/DialogTemplate.h"

#include <map>

namespace {

std::map<std::string, DialogTemplate>& Templates() {
  static std::map<std::string, DialogTemplate> templates;
  return templates;
}

}  // namespace

void RegisterDialogTemplate(DialogTemplate dialogTemplate) {
  // The name is copied first, because the move empties the object it comes from.
  std::string name = dialogTemplate.name;
  Templates()[name] = std::move(dialogTemplate);
}

const DialogTemplate* FindDialogTemplate(const std::string& name) {
  auto found = Templates().find(name);
  return found == Templates().end() ? nullptr : &found->second;
}

std::vector<std::string> DialogTemplateNames() {
  std::vector<std::string> names;
  for (const auto& [name, dialogTemplate] : Templates()) names.push_back(name);
  return names;
}
