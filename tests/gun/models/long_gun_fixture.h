#pragma once
// The long guns in the workshop: their parts, their state as the player sees it, and a
// seeded storm of touches, simulator calls, shakes and mode changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "gun/random_soak_step.h"
#include "gun/simulator_fixture.h"
#include "storage/game_settings.h"

namespace guntest {

struct LongGunState {
  int tube = -1;
  std::string chamber;
  bool loaded = false;
  float bolt = 0.0f;
  float lift = 0.0f;
  bool inTransition = false;
  bool reloading = false;
  bool playerProvider = false;
  bool operator==(const LongGunState& o) const {
    return tube == o.tube && chamber == o.chamber && loaded == o.loaded && std::fabs(bolt - o.bolt) < 1e-4f &&
           std::fabs(lift - o.lift) < 1e-4f && inTransition == o.inTransition && reloading == o.reloading &&
           playerProvider == o.playerProvider;
  }
  std::string Text() const {
    std::ostringstream s;
    s << "rounds " << tube << ", chamber " << chamber << ", loaded " << loaded << ", bolt " << bolt << ", lift " << lift
      << ", transition " << inTransition << ", reloading " << reloading << ", player provider " << playerProvider;
    return s.str();
  }
};

// Whether the gun and every one of its parts listen to the touch input again.
inline bool PlayerProviderOnAll(::Gun* gun) {
  IInteractionProvider* input = InputController::Instance();
  if (!input || gun->InteractionProvider() != input) return false;
  for (GunPart* part : gun->GunParts())
    if (auto* p = dynamic_cast<IIntractableGunPart*>(part); p && p->InteractionProvider() != input) return false;
  return true;
}

inline bool AnyInInteraction(::Gun* gun) {
  for (GunPart* part : gun->GunParts())
    if (auto* p = dynamic_cast<IIntractableGunPart*>(part); p && p->IsInInteraction()) return true;
  return false;
}

inline int RoundsLeft(::Gun* gun) {
  BulletProviderHolder* holder = gun->BulletProviderHolder();
  IBulletProvider* p = holder ? holder->BulletProvider() : nullptr;
  return p ? p->CurrentBullets() : -1;
}

// Steps until the gun rests and the simulator is idle.
inline bool SettleAny(Workshop& w, int limit = 400) {
  ::Gun* gun = w.manager->Gun();
  auto* sim = gun->Owner().GetComponent<GunAutoSimulator>();
  bool ok = w.StepUntil([&] { return !gun->IsInTransition() && !(sim && sim->Busy()); }, limit);
  w.Step(3);
  return ok && !gun->IsInTransition();
}

// A storm of `frames` frames on the given touch targets; `recover` brings the gun to rest by
// touch afterwards (a pump left back, a bolt handle left up).
inline void LongGunSoak(const std::string& gunId, const std::vector<kx::SceneObject*>& targets, int frames, std::uint64_t seed,
                        const std::function<void(Workshop&)>& recover, Workshop& w) {
  ::Gun* gun = w.manager->Gun();
  ASSERT_NE(gun, nullptr);
  GameSettings::SetEnableShakeFire(true);
  auto* sim = gun->Owner().GetComponent<GunAutoSimulator>();
  kx::Random random(seed);
  int fired = 0, actions = 0;
  // Counted while the storm runs only: the counters live on this frame.
  kx::ListenerId firedId = gun->Fired.Add([&] { ++fired; });
  kx::ListenerId actionsId = sim->AvailabilityChanged.Add([&] { actions += sim->Busy() ? 1 : 0; });
  RandomSoakStep step(w, sim, targets);
  for (int frame = 0; frame < frames; ++frame) {
    step(random);
    w.Step();
    if (!sim->Busy()) {
      ASSERT_FALSE(sim->ScriptedProviderInPlace()) << gunId << " frame " << frame;
      ASSERT_TRUE(sim->Updatables().empty()) << gunId << " frame " << frame;
    }
  }
  gun->Fired.Remove(firedId);
  sim->AvailabilityChanged.Remove(actionsId);
  EXPECT_GT(fired, 0) << gunId;
  EXPECT_GT(actions, 0) << gunId;
  if (step.FingerDown()) w.tw->GetInput().ReleaseFinger(0, step.Finger());
  sim->TriggerEnd();
  w.Step(2);
  w.StepUntil([&] { return !sim->Busy(); }, 400);
  w.manager->SetCurrentMode(Mode::SimulationMode);
  recover(w);
  ASSERT_TRUE(SettleAny(w, 600)) << gunId;
  EXPECT_FALSE(sim->Busy());
  EXPECT_TRUE(sim->Updatables().empty());
  EXPECT_TRUE(PlayerProviderOnAll(gun)) << gunId;
  EXPECT_FALSE(AnyInInteraction(gun)) << gunId;
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
}

}  // namespace guntest
