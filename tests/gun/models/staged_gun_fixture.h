#pragma once
// The rocket launcher and the hand grenade in the workshop: holder taps, the hammer (or
// spoon), the trigger, and their state as the player sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "gun/bullet.h"
#include "gun/models/rocket_launcher/staged_load_gun.h"
#include "gun/simulator_fixture.h"
#include "interaction/intractable_gun_part.h"

namespace guntest {

inline StagedLoadGun* Staged(Workshop& w) { return dynamic_cast<StagedLoadGun*>(w.manager->Gun()); }
inline StagedLoadAutoSimulator* StagedSim(Workshop& w) {
  return Staged(w)->Owner().GetComponent<StagedLoadAutoSimulator>();
}
inline int Rounds(Workshop& w) { return Staged(w)->BulletProviderHolder()->BulletProvider()->CurrentBullets(); }

// Steps until the pieces are in their holders and nothing moves.
inline bool Rest(Workshop& w, int limit = 400) {
  StagedLoadGun* g = Staged(w);
  bool ok = w.StepUntil([&] { return !g->AmmoArriving() && !g->IsInTransition() && !StagedSim(w)->Busy(); }, limit);
  w.Step(2);
  return ok;
}

inline void TapHolder(Workshop& w, SimpleTapIntractableGunPart* holder) { w.Tap(&holder->Owner()); }
inline void TapHammer(Workshop& w) { w.Tap(Staged(w)->Hammer()->_touchableGO.Get()); }
inline void PullTrigger(Workshop& w, float drag) {
  kx::Vec2 at = w.Drag(Staged(w)->Trigger()->_handle.Get(), {-drag, 0.0f}, 2, false);
  w.Step(2);
  w.Release(at);
}

// Taps and the number of stage steps it takes to assemble the body by touch.
struct StagedGunCase {
  const char* id;
  float triggerDrag;
  const char* hammerAction;
  // Holder taps in order, by holder: 's' stick holder, 'r' rocket holder.
  const char* loadTaps;
  const char* stages[5];  // stage names after each tap's step has begun, then at rest
};

inline const StagedGunCase kStagedGuns[] = {
    {"RocketLauncher", 0.15f, "Hammer", "srrs", {"Stick", "Rocket", "Connect", "StickAndRocket", "None"}},
    {"HandGrenade", 0.35f, "Lever", "ssss", {"Ring90", "Pulled", "Lever", "Explode", "None"}},
};

inline SimpleTapIntractableGunPart* HolderOf(Workshop& w, char c) {
  return c == 's' ? Staged(w)->_stickHolder.Get() : Staged(w)->_rocketHolder.Get();
}

inline std::string StageOf(Workshop& w) {
  nlohmann::json s;
  Staged(w)->DumpState(s);
  return s["stage"].get<std::string>();
}

struct StagedState {
  std::string stage;
  int rounds = -1;
  int hammer = -1;
  bool body = false, pieces = false, reloading = false, transition = false, interaction = false, playerProvider = false;
  bool operator==(const StagedState& o) const {
    return stage == o.stage && rounds == o.rounds && hammer == o.hammer && body == o.body && pieces == o.pieces &&
           reloading == o.reloading && transition == o.transition && interaction == o.interaction && playerProvider == o.playerProvider;
  }
  std::string Text() const {
    std::ostringstream s;
    s << "stage " << stage << ", rounds " << rounds << ", hammer " << hammer << ", body " << body << ", pieces " << pieces
      << ", reloading " << reloading << ", transition " << transition << ", parts interactive " << interaction
      << ", player provider " << playerProvider;
    return s.str();
  }
};

// Whether every part answers touches now.
inline bool AllPartsInteractive(::Gun* gun) {
  for (GunPart* part : gun->GunParts())
    if (auto* p = dynamic_cast<IIntractable*>(part); p && !p->EnableInteraction()) return false;
  return true;
}

inline StagedState StagedStateOf(Workshop& w) {
  StagedLoadGun* g = Staged(w);
  StagedState s;
  s.stage = StageOf(w);
  s.rounds = Rounds(w);
  s.hammer = static_cast<int>(g->Hammer()->CurrentMode());
  s.body = g->CurrentBullet() != nullptr;
  s.pieces = g->CurrentStick() && g->CurrentRocket();
  s.reloading = g->Reloading();
  s.transition = g->IsInTransition();
  s.interaction = AllPartsInteractive(g);
  IInteractionProvider* input = InputController::Instance();
  s.playerProvider = g->InteractionProvider() == input;
  for (GunPart* part : g->GunParts())
    if (auto* p = dynamic_cast<IIntractableGunPart*>(part); p && p->InteractionProvider() != input) s.playerProvider = false;
  return s;
}

}  // namespace guntest
