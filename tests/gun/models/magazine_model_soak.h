#pragma once
// A seeded storm of simulator calls, shakes, mode changes and fingers on a magazine gun's
// parts; the gun must end at rest with the player's provider on every part and still work.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "gun/simulator_fixture.h"
#include "storage/game_settings.h"

namespace guntest {

inline void SoakMagazineGun(const std::string& gunId, int frames, std::uint64_t seed) {
  Workshop w(gunId);
  ASSERT_NE(w.Gun(), nullptr);
  GameSettings::SetEnableShakeFire(true);
  GunAutoSimulator* sim = Simulator(w);
  ASSERT_NE(sim, nullptr);
  kx::Random random(seed);
  std::vector<kx::SceneObject*> targets = {w.GetTrigger()->_handle.Get(), w.Carrier()->handle.Get(), w.Holder()->TouchableGO()};
  if (w.Selector()) targets.push_back(w.Selector()->_touchableGO.Get());
  int fired = 0;
  w.Gun()->Fired.Add([&] { ++fired; });
  bool fingerDown = false;
  kx::Vec2 finger{0.0f};
  auto& input = w.tw->GetInput();
  for (int frame = 0; frame < frames; ++frame) {
    int roll = random.Range(0, 100);
    switch (roll) {
      case 0: sim->FireOnce(); break;
      case 1: sim->TriggerStart(); break;
      case 2: sim->TriggerEnd(); break;
      case 3:
        if (sim->CanReload()) sim->Reload();
        break;
      case 4:
        if (sim->CanLoad()) sim->Load();
        break;
      case 5:
        if (sim->CanSwitch()) sim->Switch();
        break;
      case 6: InputController::ShakeDetected.Raise(); break;
      case 7: w.manager->SetCurrentMode(random.Range(0, 2) == 0 ? Mode::BuildMode : Mode::SimulationMode); break;
      default:
        if (roll < 30) {
          if (!fingerDown) {
            kx::SceneObject* target = targets[static_cast<size_t>(random.Range(0, static_cast<int>(targets.size())))];
            finger = w.ScreenOf(target) + kx::Vec2(random.Range(-10.0f, 10.0f), random.Range(-10.0f, 10.0f));
            input.PressFinger(0, finger);
            fingerDown = true;
          } else if (roll < 25) {
            finger += kx::Vec2(random.Range(-60.0f, 60.0f), random.Range(-60.0f, 60.0f));
            input.MoveFinger(0, finger);
          } else {
            input.ReleaseFinger(0, finger);
            fingerDown = false;
          }
        }
        break;
    }
    w.Step();
    if (!sim->Busy()) {
      ASSERT_FALSE(sim->ScriptedProviderInPlace()) << "frame " << frame;
      ASSERT_TRUE(sim->Updatables().empty()) << "frame " << frame;
    }
  }
  EXPECT_GT(fired, 0);
  if (fingerDown) input.ReleaseFinger(0, finger);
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
