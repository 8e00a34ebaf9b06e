/*
 * Reads and writes the player's settings through PrefManager on every call, with no copy held
 * here, so a getter returns its default until something has been stored.
 */
#include "storage/game_settings.h"

#include <algorithm>

#include "storage/pref_manager.h"

float GameSettings::NormalizedSimulationSpeed() { return PrefManager::GetFloat(kNormalizedSimulationSpeedKey, 1.0f); }

void GameSettings::SetNormalizedSimulationSpeed(float value) {
  PrefManager::SetFloat(kNormalizedSimulationSpeedKey, value);
  // Raised after the store, so a listener that reads the setting back inside the event gets the
  // new value.
  SimulationSpeedChanged.Raise(value);
}

float GameSettings::SimulationSpeedFor(float normalized) {
  // Written as a negated comparison because NaN fails every comparison and so lands here too.
  if (!(normalized >= 0.0f)) return 0.3f;  // negative, or not a number
  // The slider maps onto 0.3 to 1.0: 0.5 gives 0.65, and 4 is capped to 1 and gives 1.0.
  return 0.3f + 0.7f * std::min(normalized, 1.0f);
}

float GameSettings::SimulationSpeed() { return SimulationSpeedFor(NormalizedSimulationSpeed()); }

bool GameSettings::EnableShakeFire() { return PrefManager::GetBool(kEnableShakeFireKey, true); }
void GameSettings::SetEnableShakeFire(bool value) { PrefManager::SetBool(kEnableShakeFireKey, value); }
bool GameSettings::EnableVibration() { return PrefManager::GetBool(kEnableVibrationKey, true); }
void GameSettings::SetEnableVibration(bool value) { PrefManager::SetBool(kEnableVibrationKey, value); }
bool GameSettings::EnableSmoke() { return PrefManager::GetBool(kEnableSmokeKey, true); }
void GameSettings::SetEnableSmoke(bool value) { PrefManager::SetBool(kEnableSmokeKey, value); }
bool GameSettings::UnlimitedAmmo() { return PrefManager::GetBool(kUnlimitedAmmoKey, false); }
void GameSettings::SetUnlimitedAmmo(bool value) { PrefManager::SetBool(kUnlimitedAmmoKey, value); }
