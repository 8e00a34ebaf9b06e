/*
 * Walks the guns in the given order, remembers which gun first produced each item id and reports
 * ids met again under another gun. Guns without a root or builder are skipped.
 */
#include "builder/catalogue_checks.h"

#include <map>

#include "builder/gun_builder.h"
#include "engine/scene/scene_object.h"
#include "storage/global_handler.h"

std::vector<std::string> ItemIdCollisions(const std::vector<std::pair<std::string, const kx::SceneObject*>>& guns) {
  std::vector<std::string> out;
  std::map<std::string, std::string> owner;  // item id -> gun id
  for (const auto& [gunId, root] : guns) {
    if (!root) continue;
    const GunBuilder* builder = root->GetComponent<GunBuilder>();
    if (!builder) continue;
    for (kx::SceneObject* o : builder->BuildItemObjects()) {
      const std::string id = gunId + GlobalHandler::GetUniqueID(*o, root);
      // The first gun keeps the id, so a third gun is reported against the first; repeats within
      // one gun pass.
      auto [it, fresh] = owner.emplace(id, gunId);
      if (!fresh && it->second != gunId)
        out.push_back("the item id \"" + id + "\" of gun \"" + gunId + "\" is also an item id of gun \"" + it->second + "\"");
    }
  }
  return out;
}
