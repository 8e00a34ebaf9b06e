#pragma once
// A seeded storm of simulator calls, shakes, mode changes and fingers on a magazine gun's
// parts; the gun must end at rest with the player's provider on every part and still work.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "gun/simulator_fixture.h"
#include "gun/random_soak_step.h"
#include "storage/game_settings.h"

namespace guntest {

// `moreTargets`: touch targets of the gun's own parts besides the common ones.
inline void SoakMagazineGun(const std::string& gunId, int frames, std::uint64_t seed,
                            const std::function<std::vector<kx::SceneObject*>(Workshop&)>& moreTargets = nullptr) {
  Workshop w(gunId);
  ASSERT_NE(w.Gun(), nullptr);
  GameSettings::SetEnableShakeFire(true);
  GunAutoSimulator* sim = Simulator(w);
  ASSERT_NE(sim, nullptr);
  kx::Random random(seed);
  std::vector<kx::SceneObject*> targets = {w.GetTrigger()->_handle.Get(), w.Carrier()->handle.Get(), w.Holder()->TouchableGO()};
  if (w.Selector()) targets.push_back(w.Selector()->_touchableGO.Get());
  if (moreTargets)
    for (kx::SceneObject* t : moreTargets(w)) targets.push_back(t);
  int fired = 0;
  w.Gun()->Fired.Add([&] { ++fired; });
  RandomSoakStep step(w, sim, targets);
  for (int frame = 0; frame < frames; ++frame) {
    step(random);
    w.Step();
    if (!sim->Busy()) {
      ASSERT_FALSE(sim->ScriptedProviderInPlace()) << "frame " << frame;
      ASSERT_TRUE(sim->Updatables().empty()) << "frame " << frame;
    }
  }
  EXPECT_GT(fired, 0);
  if (step.FingerDown()) w.tw->GetInput().ReleaseFinger(0, step.Finger());
  sim->TriggerEnd();
  w.Step();
  ASSERT_TRUE(Settle(w, 600)) << StateOf(w).Text();
  w.manager->SetCurrentMode(Mode::SimulationMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_FALSE(sim->Busy());
  EXPECT_TRUE(PlayerProviderEverywhere(w)) << StateOf(w).Text();
  EXPECT_FALSE(AnyPartInInteraction(w));
  EXPECT_FALSE(w.Gun()->IsInTransition());
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
  // Still a working gun: a reload and a load by the simulator leave a round chambered.
  if (w.Selector())
    for (int i = 0; i < 3 && w.Selector()->CurrentSafetyMode() == SafetySwitch::SafetyMode::Lock; ++i) {
      sim->Switch();
      Settle(w);
      w.Step(12);
    }
  if (sim->CanReload()) sim->Reload();
  ASSERT_TRUE(Settle(w));
  if (sim->CanLoad()) sim->Load();
  ASSERT_TRUE(Settle(w));
  EXPECT_EQ(std::string(w.Carrier()->ChamberState()), "live") << StateOf(w).Text();
  EXPECT_TRUE(PlayerProviderEverywhere(w));
}

}  // namespace guntest
