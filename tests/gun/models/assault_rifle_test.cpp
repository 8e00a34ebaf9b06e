// The assault rifle: the selector on safe blocks the player's pull on the charging handle (and
// only that), the curved magazine rocks out, and a whole cycle by touches and by the simulator
// ends in the same state.
#include <gtest/gtest.h>

#include <string>

#include "gun/models/assault_rifle/ak47.h"
#include "gun/simulator_fixture.h"
#include "magazine_model_soak.h"

using guntest::Workshop;
using Mode_ = SafetySwitch::SafetyMode;

namespace {

constexpr const char* kGun = "AssaultRifle";

Ak47BoltCarrier* AkBolt(Workshop& w) { return dynamic_cast<Ak47BoltCarrier*>(w.Carrier()); }

void HoldTrigger(Workshop& w, int frames) {
  kx::Vec2 at = w.Drag(w.GetTrigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  w.Step(frames);
  w.Release(at);
  w.SettleGun();
}

void PullTrigger(Workshop& w) { HoldTrigger(w, 2); }

// Magazine dragged out past its leave point; the holder drops, refills and seats it.
void ChangeMagazine(Workshop& w) {
  w.Drag(w.Holder()->TouchableGO(), {0.15f, -1.3f}, 6);
  ASSERT_TRUE(w.SettleGun(600));
  ASSERT_TRUE(w.Holder()->MagazineSeated());
}

}  // namespace

TEST(AssaultRifle, LoadsAsTheCatalogueGunWithItsParts) {
  Workshop w(kGun);
  ASSERT_NE(dynamic_cast<Ak47*>(w.Gun()), nullptr);
  ASSERT_NE(AkBolt(w), nullptr);
  EXPECT_NE(guntest::Simulator(w), nullptr);
  EXPECT_NE(dynamic_cast<Ak47GunAutoSimulator*>(guntest::Simulator(w)), nullptr);
  EXPECT_EQ(w.Gun()->GetGunShootType(), GunShootType::None);
  EXPECT_EQ(w.Selector()->GetSwitchType(), SafetySwitch::SwitchType::SingleAndContinues);
  EXPECT_EQ(w.Selector()->CurrentSafetyMode(), Mode_::Lock);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
}

// How far a full pull draws the handle with the selector in each mode.
TEST(AssaultRifle, SafeSelectorStopsThePlayersPullAtItsLimit) {
  struct Case {
    Mode_ mode;
    float reach;
    bool canLoad;
  } cases[] = {{Mode_::Lock, 0.3f, false}, {Mode_::Continues, 1.0f, true}, {Mode_::Single, 1.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SafetySwitch::ModeName(c.mode));
    Workshop w(kGun);
    w.SetSafety(c.mode);
    ASSERT_EQ(w.Selector()->CurrentSafetyMode(), c.mode);
    EXPECT_EQ(guntest::Simulator(w)->CanLoad(), c.canLoad);
    kx::Vec2 at = w.Drag(w.Carrier()->handle.Get(), {-1.5f, 0.0f}, 5, false);
    EXPECT_NEAR(w.Carrier()->Normalized(), c.reach, 1e-4f);
    EXPECT_FLOAT_EQ(w.Carrier()->MaxNormalized(), w.Carrier()->maxNormalized);
    w.Release(at);
    w.SettleGun();
    // Short of the exit point nothing is fed; the full pull chambers a round.
    EXPECT_EQ(std::string(w.Carrier()->ChamberState()), c.reach < 0.7f ? "empty" : "live");
  }
}

// The lever never moves a bolt that is already further back: a held-open bolt stays open, and
// a cycle that runs while the selector goes to safe still throws the case out.
TEST(AssaultRifle, SafeSelectorLeavesABoltAlreadyBackOrCycling) {
  {
    Workshop w(kGun);
    w.SetSafety(Mode_::Continues);
    w.Rack();
    w.Mag()->Reload(-1);
    while (w.Mag()->CurrentBullets() > 0) w.Mag()->TakeBullet();
    PullTrigger(w);  // the last round: the bolt holds open
    ASSERT_TRUE(w.Carrier()->ReturnHandleLocked);
    float open = w.Carrier()->Normalized();
    EXPECT_NEAR(open, AkBolt(w)->_lockedNormalizedOfHandle, 1e-4f);
    w.SetSafety(Mode_::Lock);
    EXPECT_FLOAT_EQ(w.Carrier()->Normalized(), open);
    kx::Vec2 at = w.Drag(w.Carrier()->handle.Get(), {-0.6f, 0.0f}, 3, false);
    EXPECT_TRUE(w.Carrier()->IsInInteraction());
    EXPECT_FLOAT_EQ(w.Carrier()->Normalized(), open);  // no further back, and not forward either
    w.Release(at);
    w.SettleGun();
    EXPECT_FLOAT_EQ(w.Carrier()->Normalized(), open);
  }
  {
    Workshop w(kGun);
    w.SetSafety(Mode_::Single);
    w.Rack();
    w.Gun()->Fired.Add([&] { w.Selector()->SetCurrentSafetyMode(Mode_::Lock); });
    PullTrigger(w);
    ASSERT_TRUE(w.SettleGun());
    EXPECT_EQ(std::string(w.Carrier()->ChamberState()), "live");
    EXPECT_EQ(w.Mag()->CurrentBullets(), 28);
  }
}

TEST(AssaultRifle, CurvedMagazineRocksOutOnItsPath) {
  Workshop w(kGun);
  kx::Vec2 at = w.Drag(w.Holder()->TouchableGO(), {0.1f, -0.35f}, 3, false);
  float z = w.Holder()->magazineHandle->GetTransform().LocalEulerAngles().z;
  if (z > 180.0f) z -= 360.0f;
  EXPECT_GT(z, 5.0f);  // tipped forward about its front catch
  w.Release(at);
  ASSERT_TRUE(w.SettleGun(600));
}

namespace {

// Lock → auto: load, a burst, single shots, empty to hold-open, reload, load; by the finger.
guntest::GunState CycleByTouch(int& shots) {
  Workshop w(kGun);
  guntest::ShotLog log(w.Gun());
  w.SetSafety(Mode_::Continues);
  w.Rack();
  EXPECT_TRUE(w.Carrier()->Loaded());
  HoldTrigger(w, 10);
  int burst = log.fired;
  EXPECT_GT(burst, 1);
  w.SetSafety(Mode_::Single);
  PullTrigger(w);
  PullTrigger(w);
  EXPECT_EQ(log.fired, burst + 2);
  w.SetSafety(Mode_::Continues);
  HoldTrigger(w, 400);
  EXPECT_TRUE(w.Carrier()->ReturnHandleLocked);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 0);
  ChangeMagazine(w);
  EXPECT_TRUE(w.Carrier()->ReturnHandleLocked);  // a new magazine leaves the bolt open
  w.Rack();
  shots = log.fired;
  return guntest::StateOf(w);
}

guntest::GunState CycleBySimulator(int& shots) {
  Workshop w(kGun);
  guntest::ShotLog log(w.Gun());
  GunAutoSimulator* sim = guntest::Simulator(w);
  auto switchTo = [&](Mode_ mode) {
    for (int i = 0; i < 3 && w.Selector()->CurrentSafetyMode() != mode; ++i) {
      sim->Switch();
      w.Step(12);
    }
  };
  EXPECT_FALSE(sim->CanLoad());  // on safe
  switchTo(Mode_::Continues);
  sim->Load();
  EXPECT_TRUE(guntest::Settle(w));
  EXPECT_TRUE(w.Carrier()->Loaded());
  sim->TriggerStart();
  w.Step(12);
  sim->TriggerEnd();
  EXPECT_TRUE(guntest::Settle(w));
  int burst = log.fired;
  EXPECT_GT(burst, 1);
  switchTo(Mode_::Single);
  for (int i = 0; i < 2; ++i) {
    sim->FireOnce();
    EXPECT_TRUE(guntest::Settle(w));
  }
  EXPECT_EQ(log.fired, burst + 2);
  switchTo(Mode_::Continues);
  sim->TriggerStart();
  w.StepUntil([&] { return w.Carrier()->ReturnHandleLocked; }, 600);
  sim->TriggerEnd();
  EXPECT_TRUE(guntest::Settle(w));
  EXPECT_EQ(w.Mag()->CurrentBullets(), 0);
  EXPECT_FALSE(sim->CanFire());
  sim->Reload();
  EXPECT_TRUE(guntest::Settle(w, 600));
  sim->Load();
  EXPECT_TRUE(guntest::Settle(w));
  shots = log.fired;
  return guntest::StateOf(w);
}

}  // namespace

TEST(AssaultRifle, WholeCycleByTouchAndBySimulatorEndsAlike) {
  int touchShots = 0, simShots = 0;
  guntest::GunState byTouch = CycleByTouch(touchShots);
  guntest::GunState bySim = CycleBySimulator(simShots);
  EXPECT_EQ(byTouch, bySim) << byTouch.Text() << "\n" << bySim.Text();
  EXPECT_EQ(byTouch.rounds, 29);
  EXPECT_EQ(byTouch.chamber, "live");
  EXPECT_TRUE(byTouch.playerProvider);
  EXPECT_EQ(touchShots, 30);
  EXPECT_EQ(simShots, 30);
}

TEST(AssaultRifle, ValidatorRejectsASelectorLimitPastTheExitPoint) {
  Workshop w(kGun);
  Ak47BoltCarrier* bolt = AkBolt(w);
  kx::ValidationReport ok;
  bolt->Validate(ok);
  EXPECT_TRUE(ok.Errors().empty());
  bolt->_maxNormalizedAtSafetyLock = bolt->bulletExitNormalized;
  kx::ValidationReport bad;
  bolt->Validate(bad);
  EXPECT_FALSE(bad.Errors().empty());
}

TEST(AssaultRifle, SoakEndsAtRestWithThePlayersProvider) { guntest::SoakMagazineGun(kGun, 3000, 21); }

TEST(AssaultRifle, DISABLED_SoakHundredThousandFrames) { guntest::SoakMagazineGun(kGun, 100000, 22); }
