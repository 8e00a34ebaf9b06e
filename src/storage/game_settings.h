#pragma once
// The player's settings, kept in the preference store.
#include "engine/core/event.h"

class GameSettings {
 public:
  // "NormalizedSimulationSpeed", default 1. Writing stores it, then raises SimulationSpeedChanged.
  static float NormalizedSimulationSpeed();
  static void SetNormalizedSimulationSpeed(float value);
  // 0.3 when the normalised value is negative, else 0.3 + 0.7 × min(normalised, 1).
  static float SimulationSpeed();
  static float SimulationSpeedFor(float normalized);

  // "EnableShakeFire", "EnableVibration", "EnableSmoke" (default on), "UnlimitedAmmo" (off).
  static bool EnableShakeFire();
  static void SetEnableShakeFire(bool value);
  static bool EnableVibration();
  static void SetEnableVibration(bool value);
  static bool EnableSmoke();
  static void SetEnableSmoke(bool value);
  static bool UnlimitedAmmo();
  static void SetUnlimitedAmmo(bool value);

  // Raised with the new normalised value after it was stored.
  static inline kx::Event<float> SimulationSpeedChanged;

  static constexpr const char* kNormalizedSimulationSpeedKey = "NormalizedSimulationSpeed";
  static constexpr const char* kEnableShakeFireKey = "EnableShakeFire";
  static constexpr const char* kEnableVibrationKey = "EnableVibration";
  static constexpr const char* kEnableSmokeKey = "EnableSmoke";
  static constexpr const char* kUnlimitedAmmoKey = "UnlimitedAmmo";
};
