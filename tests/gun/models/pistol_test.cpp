// The pistol: the slide cocks the external hammer, which falls before each shot (not with the
// safety on, not on an empty chamber); a whole cycle by touches and by the simulator ends in
// the same state.
#include <gtest/gtest.h>

#include <string>

#include "gun/models/pistol/pistol.h"
#include "gun/simulator_fixture.h"
#include "magazine_model_soak.h"

using guntest::Workshop;
using Mode_ = SafetySwitch::SafetyMode;

namespace {

constexpr const char* kGun = "Pistol";

Pistol* P(Workshop& w) { return dynamic_cast<Pistol*>(w.Gun()); }

void PullTrigger(Workshop& w, int hold = 2) {
  kx::Vec2 at = w.Drag(w.GetTrigger()->_handle.Get(), {-0.15f, 0.0f}, 2, false);
  w.Step(hold);
  w.Release(at);
  w.SettleGun();
}

void RackSlide(Workshop& w) {
  w.Drag(w.Carrier()->handle.Get(), {-0.9f, 0.0f}, 4);
  w.SettleGun();
}

}  // namespace

TEST(Pistol, LoadsAsTheCatalogueGunWithItsParts) {
  Workshop w(kGun);
  ASSERT_NE(P(w), nullptr);
  EXPECT_EQ(w.Gun()->GetGunShootType(), GunShootType::Single);
  EXPECT_EQ(w.Selector()->GetSwitchType(), SafetySwitch::SwitchType::Single);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 15);
  EXPECT_FLOAT_EQ(P(w)->HammerCocked(), 0.0f);
}

// The hammer against the slide position, with and without a round being chambered.
TEST(Pistol, HammerFollowsTheSlide) {
  Workshop w(kGun);
  Pistol* p = P(w);
  BoltCarrier* slide = w.Carrier();
  const kx::Vec2 s = p->hammerDetails.startAndEndNormalizedOfBoltCarrier;
  kx::Vec2 at = w.Drag(slide->handle.Get(), {-0.6f * s.x * 0.5f, 0.0f}, 1, false);
  EXPECT_FLOAT_EQ(p->HammerCocked(), 0.0f);  // short of x: no move
  w.Release(at);
  w.SettleGun();
  // Half way through the interval, empty chamber: half cocked, and it follows the slide back.
  at = w.Drag(slide->handle.Get(), {-0.6f * (s.x + s.y) * 0.5f, 0.0f}, 2, false);
  EXPECT_NEAR(p->HammerCocked(), 0.5f, 0.03f);
  w.Release(at);
  w.SettleGun();
  EXPECT_NEAR(p->HammerCocked(), 0.0f, 0.03f);
  // A full rack chambers a round: the hammer stays at maxPoint.
  RackSlide(w);
  ASSERT_EQ(std::string(slide->ChamberState()), "live");
  EXPECT_NEAR(p->HammerCocked(), 1.0f, 1e-3f);
}

TEST(Pistol, HammerFallsBeforeTheShotOnlyWhenItCanFire) {
  struct Case {
    const char* name;
    bool chambered;
    Mode_ mode;
    int fired;
    int failures;
    float hammerAfter;
  } cases[] = {
      {"empty chamber", false, Mode_::Single, 0, 0, 0.0f},
      {"safety on", true, Mode_::Lock, 0, 1, 1.0f},
      {"ready", true, Mode_::Single, 1, 0, 1.0f},  // falls, fires, the slide cocks it again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workshop w(kGun);
    guntest::ShotLog log(w.Gun());
    if (c.chambered) RackSlide(w);
    w.SetSafety(c.mode);
    float before = P(w)->HammerCocked();
    bool sawFall = false;  // read just after the gun has answered the pull
    w.GetTrigger()->ActivateStateChanged.Add([&](bool on) { sawFall = sawFall || (on && P(w)->HammerFalling()); });
    PullTrigger(w);
    EXPECT_EQ(log.fired, c.fired);
    EXPECT_EQ(static_cast<int>(log.failures.size()), c.failures);
    EXPECT_EQ(sawFall, c.fired > 0);
    EXPECT_NEAR(P(w)->HammerCocked(), c.fired ? c.hammerAfter : before, 1e-3f);
  }
}

TEST(Pistol, DeactivationMidFallUndoesTheFall) {
  Workshop w(kGun);
  guntest::ShotLog log(w.Gun());
  RackSlide(w);
  w.SetSafety(Mode_::Single);
  w.Gun()->ShootTheBullet(nullptr);
  ASSERT_TRUE(P(w)->HammerFalling());
  w.Gun()->Owner().SetActive(false);
  EXPECT_FALSE(P(w)->HammerFalling());
  w.Gun()->Owner().SetActive(true);
  w.Step(5);
  EXPECT_EQ(log.fired, 0);
  EXPECT_NEAR(P(w)->HammerCocked(), 1.0f, 1e-3f);
  EXPECT_EQ(std::string(w.Carrier()->ChamberState()), "live");
  PullTrigger(w);
  EXPECT_EQ(log.fired, 1);
}

namespace {

// Safety off, rack, fire to hold-open, change the magazine, release the slide; by the finger.
guntest::GunState CycleByTouch(int& shots) {
  Workshop w(kGun);
  guntest::ShotLog log(w.Gun());
  w.SetSafety(Mode_::Single);
  RackSlide(w);
  for (int i = 0; i < 20 && !w.Carrier()->ReturnHandleLocked; ++i) PullTrigger(w);
  EXPECT_TRUE(w.Carrier()->ReturnHandleLocked);
  w.Drag(w.Holder()->TouchableGO(), {-0.2f, -1.4f}, 6);
  EXPECT_TRUE(w.SettleGun(600));
  EXPECT_TRUE(w.Carrier()->ReturnHandleLocked);  // a new magazine leaves the slide open
  RackSlide(w);
  shots = log.fired;
  return guntest::StateOf(w);
}

guntest::GunState CycleBySimulator(int& shots) {
  Workshop w(kGun);
  guntest::ShotLog log(w.Gun());
  GunAutoSimulator* sim = guntest::Simulator(w);
  sim->Switch();
  w.Step(12);
  EXPECT_EQ(w.Selector()->CurrentSafetyMode(), Mode_::Single);
  sim->Load();
  EXPECT_TRUE(guntest::Settle(w));
  for (int i = 0; i < 20 && sim->CanFire(); ++i) {
    sim->FireOnce();
    EXPECT_TRUE(guntest::Settle(w));
  }
  EXPECT_TRUE(w.Carrier()->ReturnHandleLocked);
  sim->Reload();
  EXPECT_TRUE(guntest::Settle(w, 600));
  sim->Load();
  EXPECT_TRUE(guntest::Settle(w));
  shots = log.fired;
  return guntest::StateOf(w);
}

}  // namespace

TEST(Pistol, WholeCycleByTouchAndBySimulatorEndsAlike) {
  int touchShots = 0, simShots = 0;
  guntest::GunState byTouch = CycleByTouch(touchShots);
  guntest::GunState bySim = CycleBySimulator(simShots);
  EXPECT_EQ(byTouch, bySim) << byTouch.Text() << "\n" << bySim.Text();
  EXPECT_EQ(byTouch.rounds, 14);
  EXPECT_EQ(byTouch.chamber, "live");
  EXPECT_EQ(touchShots, 15);
  EXPECT_EQ(simShots, 15);
}

TEST(Pistol, ValidatorNeedsAnIncreasingSlideInterval) {
  Workshop w(kGun);
  Pistol* p = P(w);
  kx::ValidationReport ok;
  p->Validate(ok);
  EXPECT_TRUE(ok.Errors().empty());
  for (kx::Vec2 bad : {kx::Vec2(0.5f, 0.5f), kx::Vec2(0.5f, 0.1f)}) {
    p->hammerDetails.startAndEndNormalizedOfBoltCarrier = bad;
    kx::ValidationReport report;
    p->Validate(report);
    EXPECT_FALSE(report.Errors().empty());
  }
}

TEST(Pistol, SoakEndsAtRestWithThePlayersProvider) { guntest::SoakMagazineGun(kGun, 3000, 31); }

TEST(Pistol, DISABLED_SoakHundredThousandFrames) { guntest::SoakMagazineGun(kGun, 100000, 32); }
