#pragma once
// Simulation-panel actions for the belt-fed gun: Reload turns the cover open, taps the belt,
// waits for the change and turns the cover shut; Load pulls the charging handle back and
// pushes it home.
#include "gun/gun_auto_simulator.h"

class M249Gun;

class M249GunAutoSimulator : public GunAutoSimulator {
  KX_COMPONENT(M249GunAutoSimulator)
 public:
  static constexpr float kCoverSpeed = 500.0f;   // degrees per second
  static constexpr float kHandleSpeed = 2000.0f;  // pixels per second
  // Real seconds the belt change may take (it runs about 2.8 s of game time).
  static constexpr float kBeltChangeLimit = 8.0f;

  ::M249Gun* M249() const;

  bool CanFire() const override;
  bool CanReload() const override;
  bool CanLoad() const override;
  void Reload() override;
  void Load() override;

 private:
  float Cover() const;
  kx::Routine BeltReloadRoutine();
  kx::Routine HandleLoadRoutine();
};
