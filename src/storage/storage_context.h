#pragma once
// The storage services of one world: its preference store and the one shared data-file store.
// The game's static facilities (PrefManager, GameSettings, DataManager, DataManagerGS) reach
// them through Current(): the context of the most recently created world that asked for one
// (of the one bound before it, once that world has gone).
#include <memory>
#include <string>

#include "engine/scene/world.h"
#include "engine/scene/world_system.h"
#include "storage/key_value_store.h"

class StorageContext : public kx::WorldSystem {
 public:
  explicit StorageContext(kx::World& world);
  ~StorageContext() override;

  // Makes (once) and binds the context of this world.
  static StorageContext& Of(kx::World& world);
  // The bound context, or null (logged by the callers) when no world asked for one.
  static StorageContext* Current();

  kx::World& GetWorld() { return world_; }
  kx::PreferenceStore& Prefs() { return world_.Prefs(); }
  // The data files in the world's data folder (memory only when the world has none); loaded on
  // first use.
  storage::KeyValueStore& Data();
  // Writes pending preference changes now; false when that failed.
  bool FlushPrefs();
  // What of the world's player data could not be written (empty when everything was): pending
  // preferences whose save failed, data-file writes that failed.
  static std::string UnsavedData(kx::World& world);

 private:
  kx::World& world_;
  std::unique_ptr<storage::KeyValueStore> data_;
};
