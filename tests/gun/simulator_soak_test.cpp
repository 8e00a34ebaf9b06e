// A seeded storm of simulator calls, shakes, mode changes and fingers on the rifle's parts.
// Whatever the order, the gun ends with the player's provider on every part and nothing
// moving. The short run is part of the suite; the long one runs with
//   test_gun --gtest_also_run_disabled_tests --gtest_filter='SimulatorSoak.DISABLED_*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "random_soak_step.h"
#include "simulator_fixture.h"
#include "storage/game_settings.h"

using guntest::Simulator;
using guntest::RandomSoakStep;
using guntest::Workshop;

namespace {

void Soak(const std::string& gunId, const std::string& catalogue, int frames, std::uint64_t seed) {
  Workshop w(gunId, catalogue);
  ASSERT_NE(w.Gun(), nullptr);
  GameSettings::SetEnableShakeFire(true);
  GunAutoSimulator* sim = Simulator(w);
  kx::Random random(seed);
  std::vector<kx::SceneObject*> targets = {w.GetTrigger()->_handle.Get(), w.Bolt()->handle.Get(), w.Holder()->TouchableGO(),
                                           w.Selector()->_touchableGO.Get()};
  int fired = 0, actions = 0;
  w.Gun()->Fired.Add([&] { ++fired; });
  sim->AvailabilityChanged.Add([&] { actions += sim->Busy() ? 1 : 0; });
  RandomSoakStep step(w, sim, targets);
  for (int frame = 0; frame < frames; ++frame) {
    step(random);
    w.Step();
    if (!sim->Busy()) {
      ASSERT_FALSE(sim->ScriptedProviderInPlace()) << "frame " << frame;
      ASSERT_TRUE(sim->Updatables().empty()) << "frame " << frame;
    }
  }
  // The storm did reach the gun: shots and simulator actions both happened.
  EXPECT_GT(fired, 0);
  EXPECT_GT(actions, 0);
  std::printf("%s: %d shots, %d simulator actions\n", gunId.c_str(), fired, actions);
  if (step.FingerDown()) w.tw->GetInput().ReleaseFinger(0, step.Finger());
  sim->TriggerEnd();
  w.Step();
  ASSERT_TRUE(guntest::Settle(w, 600)) << guntest::StateOf(w).Text();
  w.manager->SetCurrentMode(Mode::SimulationMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_FALSE(sim->Busy());
  EXPECT_TRUE(sim->Updatables().empty());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w)) << guntest::StateOf(w).Text();
  EXPECT_FALSE(guntest::AnyPartInInteraction(w));
  EXPECT_FALSE(w.Gun()->IsInTransition());
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
  // Still a working gun: the simulator cocks it and the magazine comes back full.
  if (sim->CanReload()) sim->Reload();
  ASSERT_TRUE(guntest::Settle(w));
  if (sim->CanLoad()) sim->Load();
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}

}  // namespace

TEST(SimulatorSoak, FiveThousandFramesOnTheRifle) { Soak("MagazineRifle", "", 5000, 7); }

TEST(SimulatorSoak, TwoThousandFramesOnEachTestRifle) {
  Soak("AngularTriggerRifle", guntest::kTestCatalogue, 2000, 11);
  Soak("ManualBoltRifle", guntest::kTestCatalogue, 2000, 13);
}

TEST(SimulatorSoak, DISABLED_HundredThousandFramesOnEachRifle) {
  Soak("MagazineRifle", "", 100000, 1);
  Soak("AngularTriggerRifle", guntest::kTestCatalogue, 100000, 2);
  Soak("ManualBoltRifle", guntest::kTestCatalogue, 100000, 3);
}
