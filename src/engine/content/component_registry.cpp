/*
 * Holds the process-wide table, built on first use so that registrars running before main in other
 * source files find it ready whatever their order.
 */
#include "engine/content/component_registry.h"

namespace kx {

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) const {
  auto it = factories_.find(name);
  if (it == factories_.end()) return nullptr;
  return it->second();
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : factories_) out.push_back(name);
  return out;
}

}  // namespace kx
