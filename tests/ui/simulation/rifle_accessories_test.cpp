// The magazine rifle's accessories in the workshop: every barrel alternative heats under fire
// from the panel, and the flash light under the handguard answers a tap.
#include "gun/flash_light.h"
#include "gun/heating_barrel.h"
#include "simulation_screen.h"

using simtest::SimulationScreen;

TEST(RifleAccessories, EveryBarrelHeatsAndTheChosenOneGlowsUnderFire) {
  SimulationScreen s;
  std::vector<HeatingBarrel*> barrels;
  for (HeatingBarrel* b : s.tw->FindObjectsOfType<HeatingBarrel>(true))
    if (&b->Owner().Root() == &s.Gun()->Owner().Root()) barrels.push_back(b);
  ASSERT_EQ(barrels.size(), 3u) << "carbine, standard and heavy";
  // The fitted barrel knows its gun; the others are made when first fitted.
  for (HeatingBarrel* b : barrels) {
    if (b->Owner().ActiveInHierarchy()) {
      EXPECT_EQ(b->Gun(), s.Gun()) << b->Owner().Path();
    }
  }
  // Automatic fire from the panel through a whole magazine.
  s.Click(s.Panel()->loadBtn.Get());
  ASSERT_TRUE(s.Settle());
  s.Click(s.Panel()->fireModeSwitchBtn.Get());
  s.Step(12);
  s.Press(s.Panel()->fireBtn.Get());
  s.StepUntil([&] { return s.Mag()->CurrentBullets() == 0; }, 600);
  s.Lift(s.Panel()->fireBtn.Get());
  ASSERT_TRUE(s.Settle());
  for (HeatingBarrel* b : barrels) {
    if (b->Owner().ActiveInHierarchy()) {
      EXPECT_GT(b->Heat(), 0.0f) << b->Owner().Path();
    } else {
      EXPECT_EQ(b->Heat(), 0.0f) << "a barrel not fitted stays cold: " << b->Owner().Path();
    }
  }
}

TEST(RifleAccessories, TheFlashLightIsAGunPartAndTogglesOnATap) {
  SimulationScreen s;
  auto* light = s.Gun()->Owner().GetComponentInChildren<FlashLight>(true);
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->ActiveLight());
  s.Tap(light->_touchGo.Get());
  EXPECT_TRUE(light->ActiveLight());
  EXPECT_TRUE(light->_light->ActiveSelf());
  s.Tap(light->_touchGo.Get());
  EXPECT_FALSE(light->ActiveLight());
  EXPECT_TRUE(s.PlayerProviderInPlace());
}
