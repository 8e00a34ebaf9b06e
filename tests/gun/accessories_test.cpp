// The rifle's accessories on the test rifle that carries them: a heating barrel, a flash
// light on the rail and a suppressor among the muzzle devices.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/particles/particle_system.h"
#include "engine/render/renderers.h"
#include "gun/flash_light.h"
#include "gun/heating_barrel.h"
#include "gun/silencer.h"
#include "simulator_fixture.h"

using guntest::Simulator;
using guntest::Workshop;
using Safety = SafetySwitch::SafetyMode;

namespace {

// Puts the accessories of one test rifle through shots, taps and time steps and reads back their
// heat, light, sound and effects. AccessoryRifle finds the parts under the gun. Shots raises the
// gun's Fired event directly, so no trigger is worked and no time passes in which the barrel could
// cool. HeatPower reads what the renderer holds and answers -1 if nothing was written, which
// cannot be mistaken for a cold barrel's 0. The suppressor test fires through the simulator
// instead.
struct AccessoryRifle : Workshop {
  AccessoryRifle() : Workshop("AccessoryRifle", guntest::kTestCatalogue) {}
  HeatingBarrel* Barrel() { return Gun()->Owner().GetComponentInChildren<HeatingBarrel>(true); }
  FlashLight* Light() { return Gun()->Owner().GetComponentInChildren<FlashLight>(true); }
  float HeatPower() { return Barrel()->Owner().GetComponent<kx::MeshRenderer>()->GetFloat(HeatingBarrel::kHeatProperty, -1.0f); }
  void Shots(int n) {
    for (int i = 0; i < n; ++i) Gun()->Fired.Raise();
  }
};

}  // namespace

TEST(HeatingBarrel, HeatsAfterTheAllowanceAndShowsIt) {
  AccessoryRifle w;
  HeatingBarrel* barrel = w.Barrel();
  ASSERT_NE(barrel, nullptr);
  EXPECT_EQ(barrel->Gun(), w.Gun());
  // The first 20 shots add no heat and each later one adds 1/70. Shot 21 therefore gives 1/70, and
  // 69 more reach 70/70, full heat, where the shimmer plays once.
  w.Shots(20);
  EXPECT_EQ(barrel->Heat(), 0.0f);
  w.Shots(1);
  EXPECT_NEAR(barrel->Heat(), 1.0f / 70.0f, 1e-6f);
  EXPECT_EQ(w.HeatPower(), barrel->Heat());
  kx::ParticleSystem* shimmer = barrel->_maxHeatParticle.Get();
  ASSERT_NE(shimmer, nullptr);
  w.Shots(69);
  EXPECT_EQ(barrel->Heat(), 1.0f);
  EXPECT_EQ(shimmer->PlayCount(), 1);
  w.Shots(5);
  EXPECT_EQ(shimmer->PlayCount(), 1) << "no change at full heat replays nothing";
  // One step cools by 0.0015625, as the next test shows with 0.5 falling to 0.4984375, so a full
  // barrel needs 640 steps; 645 leaves a few to spare.
  w.Step(645);
  EXPECT_EQ(barrel->Heat(), 0.0f);
  EXPECT_EQ(w.HeatPower(), 0.0f);
  w.Shots(20);
  EXPECT_EQ(barrel->Heat(), 0.0f) << "a cold barrel needs its allowance again";
}

TEST(HeatingBarrel, CoolsByItsRateInGameTime) {
  AccessoryRifle w;
  w.Barrel()->SetHeat(0.5f);
  w.Step();
  EXPECT_NEAR(w.Barrel()->Heat(), 0.4984375f, 1e-7f);
}

TEST(HeatingBarrel, TakesOneGunOnly) {
  AccessoryRifle w;
  // The barrel already has its gun by now, so even the same gun is refused.
  EXPECT_THROW(w.Barrel()->SetGun(w.Gun()), std::logic_error);
}

TEST(HeatingBarrel, ASwappedOutBarrelIgnoresShots) {
  AccessoryRifle w;
  HeatingBarrel* barrel = w.Barrel();
  w.Shots(30);
  float heat = barrel->Heat();
  barrel->Owner().SetActive(false);
  w.Shots(50);
  EXPECT_EQ(barrel->Heat(), heat);
  // The first 30 shots used up the allowance of 20 and heated by 10/70; the 50 fired while
  // inactive change neither figure.
  EXPECT_EQ(barrel->BulletLeftToStartHeat(), 0);
}

// A material swapped in by a material slot gets the heat, not the material drawn before.
TEST(HeatingBarrel, WritesToTheMaterialDrawnNow) {
  AccessoryRifle w;
  HeatingBarrel* barrel = w.Barrel();
  auto* renderer = barrel->Owner().GetComponent<kx::MeshRenderer>();
  w.Shots(25);
  renderer->SetSharedMaterial("gun_metal");
  w.Shots(1);
  EXPECT_EQ(renderer->CurrentMaterial().GetFloat(HeatingBarrel::kHeatProperty), barrel->Heat());
  EXPECT_GT(barrel->Heat(), 0.0f);
}

TEST(HeatingBarrel, WithNoGunAboveItStaysInertAndSaysSoOnce) {
  kxtest::TestWorld tw;
  // Capturing starts before the object is made, so a message logged while it is created counts
  // too; the ten frames then show that it is not repeated.
  kx::LogCapture log;
  kx::SceneObject* tmpl = tw->Content().Template("test/lone_heating_barrel");
  ASSERT_NE(tmpl, nullptr);
  kx::SceneObject* made = tw->Instantiate(*tmpl);
  tw.Step(1.0f / 32.0f, 10);
  auto* barrel = made->GetComponent<HeatingBarrel>();
  ASSERT_NE(barrel, nullptr);
  EXPECT_EQ(barrel->Gun(), nullptr);
  EXPECT_EQ(barrel->Heat(), 0.0f);
  EXPECT_EQ(log.Count("no Gun"), 1u);
}

TEST(FlashLight, ATapSwitchesTheLightAndTheCapTheOtherWay) {
  AccessoryRifle w;
  FlashLight* light = w.Light();
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->ActiveLight()) << "authored off";
  EXPECT_TRUE(light->_button->ActiveSelf());
  w.Tap(light->_touchGo.Get());
  EXPECT_TRUE(light->ActiveLight());
  EXPECT_FALSE(light->_button->ActiveSelf());
  w.Tap(light->_touchGo.Get());
  EXPECT_FALSE(light->ActiveLight());
  EXPECT_TRUE(light->_button->ActiveSelf());
  // Out of simulation mode the light does not answer.
  w.manager->SetCurrentMode(Mode::BuildMode);
  // The light was left off, so a tap that still worked would turn it on and fail the check.
  w.Tap(light->_touchGo.Get());
  EXPECT_FALSE(light->ActiveLight());
}

TEST(Suppressor, TheChosenSuppressorSilencesTheSimulatedShot) {
  AccessoryRifle w;
  Silencer* silencer = w.Gun()->Owner().GetComponentInChildren<Silencer>(true);
  ASSERT_NE(silencer, nullptr);
  kx::SceneObject* device = &silencer->Owner();
  ShootDetailsProvider* details = w.Gun()->shootDetailsProvider.Get();
  EXPECT_FALSE(details->IsSliencer());
  details->_muzzleBrakes[0].transform->SetActive(false);
  device->SetActive(true);
  EXPECT_TRUE(details->IsSliencer());
  w.Rack();
  w.SetSafety(Safety::Single);
  Simulator(w)->FireOnce();
  ASSERT_TRUE(guntest::Settle(w));
  auto* rec = w.tw->System<kx::Audio>().Recorder();
  // The shot must choose one sound: the suppressed one takes the place of the ordinary one, and
  // the muzzle particles stay unplayed.
  EXPECT_EQ(rec->CountOf("suppressed_shot"), 1u);
  EXPECT_EQ(rec->CountOf("shot"), 0u);
  EXPECT_EQ(w.Gun()->_muzzleParticle->PlayCount(), 0);
}
