#pragma once
// The gun catalogue, a content data file ("catalogue/guns.json"):
// {"gunDetailsList": [{"_name", "_id", "GunTemplate": "<template name>", "SelectionTemplate",
//   "_selectionScale", "_icon", "_baseStats": [{"type": "FireRate"|0..5, "value"}],
//   "_lockDetails": {"preLocked", "hasVideoUnLock", "unLockVideoCount", "gameRewardLock"}}]}
#include <string>
#include <vector>

#include "engine/content/json_fields.h"
#include "storage/items.h"

namespace kx {
class World;
}

class GunsScriptable {
 public:
  static constexpr const char* kDefaultPath = "catalogue/guns.json";

  std::vector<GunDetails> gunDetailsList;

  // Loads the catalogue file of the world's content, resolving templates; bad entries and
  // missing templates are logged, and a missing file gives an empty catalogue.
  static GunsScriptable Load(kx::World& world, const std::string& relativePath = kDefaultPath);
  // Reads entries from catalogue JSON; templates are resolved through the world when given.
  static GunsScriptable FromJson(const kx::Json& json, kx::World* world, const std::string& label);

  bool Initialized() const { return initialized_; }
  // Once: every gun template learns its catalogue record.
  void Init();

  auto begin() const { return gunDetailsList.begin(); }
  auto end() const { return gunDetailsList.end(); }

 private:
  bool initialized_ = false;
};
