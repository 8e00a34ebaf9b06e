/*
 * Each helper calls StorageContext::Of for the given world, ignores the result and then returns
 * the matching static GameSettings value.
 */
#pragma once
// The player settings the gun parts read, through the world's storage context.
#include "engine/scene/world.h"
#include "storage/game_settings.h"
#include "storage/storage_context.h"

namespace gunsettings {
inline float SimulationSpeed(kx::World& world) {
  // Kept ahead of the read because the getter takes no world; this call is the only place where
  // the argument is used.
  StorageContext::Of(world);
  return GameSettings::SimulationSpeed();
}
inline bool EnableSmoke(kx::World& world) {
  StorageContext::Of(world);
  return GameSettings::EnableSmoke();
}
inline bool EnableVibration(kx::World& world) {
  StorageContext::Of(world);
  return GameSettings::EnableVibration();
}
inline bool UnlimitedAmmo(kx::World& world) {
  StorageContext::Of(world);
  return GameSettings::UnlimitedAmmo();
}
inline bool EnableShakeFire(kx::World& world) {
  StorageContext::Of(world);
  return GameSettings::EnableShakeFire();
}
}  // namespace gunsettings
