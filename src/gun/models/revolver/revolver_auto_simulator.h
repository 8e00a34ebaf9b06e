#pragma once
// Simulation-panel actions for the revolver: Load opens the crane, Reload empties and refills
// the cylinder and closes it, Fire pulls the trigger (double action, or single action when
// the hammer is cocked).
#include "gun/gun_auto_simulator.h"

class Revolver;

class RevolverAutoSimulator : public GunAutoSimulator {
  KX_COMPONENT(RevolverAutoSimulator)
 public:
  static constexpr float kRodPushedNormalized = 0.95f;
  static constexpr float kRodSettleSeconds = 0.1f;

  ::Revolver* Revolver() const;

  bool CanFire() const override;
  bool CanReload() const override;
  bool CanLoad() const override;
  bool HasLoad() const override { return true; }
  void Load() override;
  void Reload() override;

 private:
  // Initialised, interactive and no action of ours running.
  bool Idle() const;
  // The gun is still only because a cocked hammer holds the trigger.
  bool OnlyCockedHammerHolds() const;
  kx::Routine RevolverReloadRoutine();
};
