/*
 * Gives the staged gun its rocket launcher order of taps: stick, rocket, rocket again, then either
 * holder. The base class plays the stages and keeps the stage value read here.
 */
#include "gun/models/rocket_launcher/rpg_gun.h"

#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(RPGGun);
KX_REGISTER_COMPONENT(RPGGunAutoSimulator);

const char* RPGGun::ReloadStageName(ReloadStage stage) {
  switch (stage) {
    case ReloadStage::None: return "None";
    case ReloadStage::Stick: return "Stick";
    case ReloadStage::Rocket: return "Rocket";
    case ReloadStage::Connect: return "Connect";
    case ReloadStage::StickAndRocket: return "StickAndRocket";
  }
  return "Unknown";
}

// Any tap out of turn gives 0, which the base ignores: with nothing loaded, a rocket tap does
// nothing.
int RPGGun::StepForTap(const SimpleTapIntractableGunPart* holder) const {
  const bool stick = holder == _stickHolder.Get(), rocket = holder == _rocketHolder.Get();
  switch (CurrentReloadStage()) {
    case ReloadStage::None: return stick ? 1 : 0;
    case ReloadStage::Stick: return rocket ? 2 : 0;
    case ReloadStage::Rocket: return rocket ? 3 : 0;
    case ReloadStage::Connect: return stick || rocket ? 4 : 0;
    case ReloadStage::StickAndRocket: return 0;
  }
  return 0;
}
