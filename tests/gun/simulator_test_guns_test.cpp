// The simulator on the test rifles: an angular trigger, and a bolt that leaves the spent case
// chambered until it is racked.
#include <gtest/gtest.h>

#include <vector>

#include "simulator_fixture.h"
#include "storage/game_settings.h"

using guntest::GunState;
using guntest::ShotLog;
using guntest::Simulator;
using guntest::StateOf;
using guntest::Workshop;
using Safety = SafetySwitch::SafetyMode;

namespace {

// The finger below the trigger's pivot, swept back (left) so the lever turns.
void HandPullAngular(Workshop& w) {
  kx::Vec2 at = w.ScreenOf(w.GetTrigger()->_handle.Get());
  w.tw->GetInput().PressFinger(0, at);
  w.Step();
  kx::Vec2 step = w.PixelsOf({-0.12f, 0.0f});
  for (int i = 0; i < 3; ++i) {
    at += step;
    w.tw->GetInput().MoveFinger(0, at);
    w.Step();
  }
  w.Release(at);
}

}  // namespace

TEST(SimulatorOnTestGuns, AnAngularTriggerIsTurnedByTheAngularProviderAsByTheFinger) {
  GunState byHand, simulated;
  {
    Workshop w("AngularTriggerRifle", guntest::kTestCatalogue);
    ASSERT_NE(w.Gun(), nullptr);
    ASSERT_FALSE(w.GetTrigger()->IsPositionMainDriver());
    ASSERT_NE(w.GetTrigger()->GetAngularInteractionDetector(), nullptr);
    w.Rack();
    w.SetSafety(Safety::Single);
    ShotLog log(w.Gun());
    HandPullAngular(w);
    ASSERT_TRUE(guntest::Settle(w));
    EXPECT_EQ(log.fired, 1) << "the finger's turn fires";
    byHand = StateOf(w);
  }
  {
    Workshop w("AngularTriggerRifle", guntest::kTestCatalogue);
    w.Rack();
    w.SetSafety(Safety::Single);
    ShotLog log(w.Gun());
    ASSERT_TRUE(Simulator(w)->CanFire());
    Simulator(w)->FireOnce();
    ASSERT_TRUE(guntest::Settle(w));
    EXPECT_EQ(log.fired, 1);
    simulated = StateOf(w);
    // A long frame (the clock's longest) still turns it forward.
    Simulator(w)->FireOnce();
    w.tw.Step(0.3333333f);
    ASSERT_TRUE(guntest::Settle(w));
    EXPECT_EQ(log.fired, 2);
    EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  }
  EXPECT_EQ(simulated, byHand) << "simulated: " << simulated.Text() << "\nby hand:   " << byHand.Text();
}

TEST(SimulatorOnTestGuns, ASpentCaseLeftChamberedNeitherFiresNorHangsAndTheGunAnswersTouch) {
  Workshop w("ManualBoltRifle", guntest::kTestCatalogue);
  ASSERT_NE(w.Gun(), nullptr);
  ASSERT_FALSE(w.Bolt()->AutoLoadBullet());
  GameSettings::SetEnableShakeFire(true);
  GunAutoSimulator* sim = Simulator(w);
  w.Rack();
  w.SetSafety(Safety::Single);
  ShotLog log(w.Gun());
  sim->FireOnce();
  ASSERT_TRUE(guntest::Settle(w));
  ASSERT_EQ(log.fired, 1);
  EXPECT_TRUE(w.Bolt()->Loaded()) << "the spent case is still chambered";
  EXPECT_STREQ(w.Bolt()->ChamberState(), "spent");
  EXPECT_FALSE(sim->CanFire()) << "loaded, but nothing to shoot";

  // Fire and shake: nothing happens, and nothing is left holding the gun.
  sim->FireOnce();
  InputController::ShakeDetected.Raise();
  EXPECT_FALSE(sim->Busy());
  sim->TriggerStart();  // the panel's hold on an unready gun
  w.Step(5);
  sim->TriggerEnd();
  ASSERT_TRUE(guntest::Settle(w, 96 + 10));
  EXPECT_EQ(log.fired, 1);
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  EXPECT_FALSE(w.Gun()->IsInTransition());

  // The finger racks the case out and chambers the next round; the simulator fires it.
  w.Rack();
  EXPECT_STREQ(w.Bolt()->ChamberState(), "live");
  ASSERT_TRUE(sim->CanFire());
  sim->FireOnce();
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_EQ(log.fired, 2);
  // And the simulator's Load does what the rack did.
  sim->Load();
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_STREQ(w.Bolt()->ChamberState(), "live");
  EXPECT_TRUE(sim->CanFire());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}
