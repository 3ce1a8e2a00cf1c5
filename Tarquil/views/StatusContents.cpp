/*
 * Keeps a lazily built list of status texts in step with a model object. A model change arrives
 * through the watcher, rebuilds the entries and then runs the client's method; reading builds them
 * only while they are not valid.
 */
#include "Tarquil/views/StatusContents.h"

#include "Tarquil/framework/RegisteredObject.h"
#include "Tarquil/framework/Registration.h"

VCLASS_DEFINE_ABSTRACT(StatusContents, VObject)

StatusContents::StatusContents() = default;

StatusContents::~StatusContents() = default;

void StatusContents::SetChangeCallback(QWidget* client, std::function<void()> method) {
  changeClient = client;
  changeMethod = std::move(method);
}

const std::vector<StatusEntry>& StatusContents::GetContents() {
  // A builder that leaves valid at 0 is run again on the next read.
  if (!valid) BuildContents();
  // The builder may have added nothing, yet the returned reference needs a list.
  if (!contents) contents = std::make_unique<std::vector<StatusEntry>>();
  return *contents;
}

void StatusContents::ClearContents() {
  if (!contents)
    contents = std::make_unique<std::vector<StatusEntry>>();
  else
    contents->clear();
}

void StatusContents::AddEntry(std::string text, int x) {
  if (!contents) contents = std::make_unique<std::vector<StatusEntry>>();
  contents->push_back(StatusEntry{std::move(text), x});
}

int StatusContents::OnModelChanged(VObject*, RegisteredChange*) {
  BuildContents();
  // Notified after the rebuild, so the client reads the new entries.
  if (changeClient && changeMethod) changeMethod();
  return 1;
}

void StatusContents::GetPreferredWidth(int& width) const {
  width = changeClient ? changeClient->frameGeometry().width() : 100;
}

void StatusContents::Watch(Registration* registration) {
  watcher.reset();
  if (registration) watcher = std::make_unique<RegisteredObject>(*registration, &StatusContents::OnModelChanged, this);
}
