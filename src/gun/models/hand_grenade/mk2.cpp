/*
 * Names the grenade's preparation stages and decides which stage a tap leads to.
 */
#include "gun/models/hand_grenade/mk2.h"

#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(MK2);
KX_REGISTER_COMPONENT(MK2AutoSimulator);

const char* MK2::ReloadStageName(ReloadStage stage) {
  switch (stage) {
    case ReloadStage::None: return "None";
    case ReloadStage::Ring90: return "Ring90";
    case ReloadStage::Pulled: return "Pulled";
    case ReloadStage::Lever: return "Lever";
    case ReloadStage::Explode: return "Explode";
  }
  return "Unknown";
}

// Taps advance one stage at a time, for example from Ring90 (1) to Pulled (2). At Explode (4), or
// for another holder, the result is 0.
int MK2::StepForTap(const SimpleTapIntractableGunPart* holder) const {
  if (holder != _stickHolder.Get()) return 0;
  int stage = StageValue();
  return stage < 4 ? stage + 1 : 0;
}
