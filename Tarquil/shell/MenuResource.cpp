/*
 * Keeps menu resources in one map by name; the map is created on first use, so static initializers
 * elsewhere can register in any order.
 */
#include "Tarquil/shell/MenuResource.h"

#include <map>

namespace {

std::map<std::string, MenuResource>& Resources() {
  static std::map<std::string, MenuResource> resources;
  return resources;
}

}  // namespace

void RegisterMenuResource(const std::string& name, MenuResource menu) {
  Resources()[name] = std::move(menu);
}

const MenuResource* FindMenuResource(const std::string& name) {
  auto it = Resources().find(name);
  return it == Resources().end() ? nullptr : &it->second;
}
