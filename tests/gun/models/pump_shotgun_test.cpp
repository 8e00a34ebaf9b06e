// The pump shotgun: touches on the fore-end rack it, a tap on the loading port feeds the tube
// shell by shell, and the simulator's buttons do the same as the finger.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "gun/models/pump_shotgun/shot_gun.h"
#include "long_gun_fixture.h"

using guntest::LongGunState;
using guntest::RoundsLeft;
using guntest::SettleAny;
using guntest::ShotLog;
using guntest::Workshop;

namespace {

// The members initialise in the order they are declared, and each reads the ones above it, so the
// order must stay. Without the expected gun the rest become null instead of crashing here.
struct Shotgun {
  Workshop w{"PumpShotgun"};
  ShotGun* gun = dynamic_cast<ShotGun*>(w.manager->Gun());
  ShotGunHandleBoltCarrier* pump = gun ? gun->Carrier() : nullptr;
  ShotGunAutoSimulator* sim = gun ? gun->Owner().GetComponent<ShotGunAutoSimulator>() : nullptr;
  ShellLoadingPort* port = gun ? gun->_loadingPort.Get() : nullptr;

  kx::SceneObject* ForeEnd() { return pump->handle.Get(); }
  void TouchPump() { w.Tap(ForeEnd()); }
  // Back, then home: a shell from the tube is chambered.
  void Rack() {
    // Expects the pump to be home. The second touch must wait for the back stop, because a touch
    // in mid-stroke is ignored and the pump would then rest at the back.
    TouchPump();
    w.StepUntil([&] { return pump->IsHandleInMax(); }, 60);
    TouchPump();
    SettleAny(w);
  }
  void PullTrigger() {
    // Short of any check on the result: the pull may end in a shot or a failure, and the tests
    // read that from a ShotLog.
    w.Drag(gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2);
    SettleAny(w);
  }
  LongGunState State() {
    LongGunState s;
    s.tube = RoundsLeft(gun);
    s.chamber = pump->ChamberState();
    s.loaded = pump->Loaded();
    s.bolt = pump->Normalized();
    s.inTransition = gun->IsInTransition();
    s.reloading = gun->Reloading();
    s.playerProvider = guntest::PlayerProviderOnAll(gun);
    return s;
  }
};

// A missing audio source counts as not playing, so the sound checks fail rather than crash.
bool Playing(const kx::Ref<kx::AudioSource>& s) { return s && s->IsPlaying(); }

}  // namespace

TEST(PumpShotgun, ATouchSendsThePumpBackAndTheNextSendsItHomeWithANewShell) {
  Shotgun s;
  ASSERT_NE(s.pump, nullptr);
  ASSERT_NE(s.port, nullptr);
  ASSERT_EQ(RoundsLeft(s.gun), 6);
  EXPECT_TRUE(s.sim->CanLoad());
  EXPECT_FALSE(s.sim->CanFire()) << "nothing chambered";

  kx::Vec2 at = s.w.ScreenOf(s.ForeEnd());
  // The finger is pressed directly instead of tapped, so it is still down while the stroke runs.
  s.w.tw->GetInput().PressFinger(0, at);
  s.w.Step(3);
  EXPECT_TRUE(s.pump->IsInTransition());
  EXPECT_TRUE(s.pump->LockTransition());
  float mid = s.pump->Normalized();
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
  // Dragging the held pump moves nothing of its own; a second touch mid-stroke does nothing.
  s.w.tw->GetInput().MoveFinger(0, at + s.w.PixelsOf({1.0f, 0.0f}));
  s.w.Release(at);
  s.w.Tap(s.ForeEnd());
  EXPECT_FALSE(s.pump->IsHandleInMax());
  // A full stroke takes a quarter second (8 frames of 1/32 s).
  ASSERT_TRUE(s.w.StepUntil([&] { return s.pump->IsHandleInMax(); }, 8));
  EXPECT_EQ(s.pump->Normalized(), 1.0f);
  EXPECT_TRUE(Playing(s.pump->boltForwardAudio)) << "the rack at the back";
  s.w.Step(10);
  EXPECT_TRUE(s.pump->IsHandleInMax()) << "rests back until touched";
  // A pump resting at the back still counts as in transition, so waiting for the gun to settle
  // cannot succeed until another touch sends it home.
  EXPECT_TRUE(s.pump->IsInTransition());
  EXPECT_TRUE(s.pump->LockTransition());
  EXPECT_FALSE(s.pump->Loaded());
  // The count covers the tube only, and it drops before the shell is chambered: 5 here, while
  // Loaded() is still false.
  EXPECT_EQ(RoundsLeft(s.gun), 5) << "a shell came out of the tube";
  EXPECT_FALSE(s.sim->CanLoad());

  s.TouchPump();
  EXPECT_FALSE(s.pump->IsHandleInMax());
  // Guards the next touch: had the pump already arrived home, that touch would start a new stroke
  // instead of landing in mid-return.
  ASSERT_GT(s.pump->Normalized(), 0.0f);
  s.TouchPump();  // mid-return: ignored, so the new shell is not thrown out live
  EXPECT_FALSE(s.pump->IsHandleInMax());
  ASSERT_TRUE(SettleAny(s.w));
  EXPECT_EQ(s.pump->Normalized(), 0.0f);
  EXPECT_TRUE(Playing(s.pump->boltBackwardAudio)) << "the rack home";
  EXPECT_TRUE(s.pump->Loaded());
  EXPECT_STREQ(s.pump->ChamberState(), "live");
  EXPECT_TRUE(s.sim->CanFire());
}

TEST(PumpShotgun, FiresOnlyWithThePumpHomeAndASpentShellIsNotReadyToFire) {
  Shotgun s;
  ShotLog log(s.gun);
  s.Rack();
  s.PullTrigger();
  EXPECT_EQ(log.fired, 1);
  EXPECT_STREQ(s.pump->ChamberState(), "spent");
  EXPECT_FALSE(s.sim->CanFire()) << "a spent hull is chambered";
  // The hull still fills the chamber, so this pull logs one failure and leaves the shot count at
  // 1.
  s.PullTrigger();
  EXPECT_EQ(log.fired, 1);
  ASSERT_EQ(log.failures.size(), 1u);
  // Pump back with a live shell locked: no shot.
  s.TouchPump();
  s.w.StepUntil([&] { return s.pump->IsHandleInMax(); }, 60);
  // Between the strokes the chamber is empty: the hull is gone and the next shell is seated only
  // on the way home.
  EXPECT_STREQ(s.pump->ChamberState(), "empty") << "the hull was thrown out";
  s.TouchPump();
  ASSERT_TRUE(SettleAny(s.w));
  EXPECT_STREQ(s.pump->ChamberState(), "live");
  s.TouchPump();
  s.w.StepUntil([&] { return s.pump->IsHandleInMax(); }, 60);
  EXPECT_FALSE(s.pump->Loaded()) << "the pump rests back";
  EXPECT_EQ(s.gun->GetGunShootType(), GunShootType::Single);
}

TEST(PumpShotgun, TheAutomaticShotgunIsDraggedLikeAChargingHandle) {
  Shotgun s;
  // This one flag changes both the reported shoot type and how the fore-end answers touches.
  s.pump->_automatic = true;
  EXPECT_EQ(s.gun->GetGunShootType(), GunShootType::Continues);
  s.TouchPump();
  ASSERT_TRUE(SettleAny(s.w));
  EXPECT_EQ(RoundsLeft(s.gun), 6) << "a touch alone moves nothing";
  // One drag and its release make the whole cycle, back and home, so a single shell leaves the
  // tube: 6 becomes 5.
  s.w.Drag(s.ForeEnd(), {-1.2f, 0.0f}, 4);
  ASSERT_TRUE(SettleAny(s.w));
  EXPECT_EQ(RoundsLeft(s.gun), 5);
  EXPECT_TRUE(s.pump->Loaded());
  EXPECT_FALSE(s.pump->IsHandleInMax());
}

TEST(PumpShotgun, TheLoadingPortFeedsTheTubeOneShellAtATime) {
  Shotgun s;
  s.gun->Reload();
  EXPECT_FALSE(s.gun->Reloading()) << "a full tube takes nothing";
  EXPECT_FALSE(s.port->IsLoading());
  EXPECT_FALSE(s.sim->CanReload());
  // Each rack takes one shell from the tube, and the shot leaves a hull for the next rack to throw
  // out: 6 - 3 = 3.
  for (int i = 0; i < 3; ++i) {
    s.Rack();
    s.PullTrigger();
  }
  ASSERT_EQ(RoundsLeft(s.gun), 3);
  s.w.Tap(&s.port->Owner());
  EXPECT_TRUE(s.gun->Reloading());
  EXPECT_TRUE(s.port->IsInTransition());
  s.w.Tap(&s.port->Owner());  // a second tap while loading starts nothing more
  EXPECT_TRUE(s.w.StepUntil([&] { return RoundsLeft(s.gun) == 4; }, 12));
  EXPECT_TRUE(Playing(s.gun->_ammoInSound));
  // One shell is in, but two places are still free, so the same tap keeps the loading going until
  // the tube holds 6.
  EXPECT_TRUE(s.gun->IsInTransition());
  ASSERT_TRUE(SettleAny(s.w, 80));
  EXPECT_EQ(RoundsLeft(s.gun), 6);
  EXPECT_FALSE(s.gun->Reloading());
}

// Deactivation mid-step ends the step: the stroke hands over to the return, the loading stops.
TEST(PumpShotgun, DeactivatedMidStrokeOrMidReloadItComesToRest) {
  Shotgun s;
  s.TouchPump();
  // Keeps the stroke short of the point where a shell leaves the tube, which the count of 6 below
  // confirms.
  s.w.Step(2);
  s.pump->Owner().SetActive(false);
  s.w.Step(2);
  s.pump->Owner().SetActive(true);
  ASSERT_TRUE(SettleAny(s.w));
  EXPECT_EQ(s.pump->Normalized(), 0.0f);
  EXPECT_FALSE(s.pump->LockTransition());
  EXPECT_EQ(RoundsLeft(s.gun), 6) << "stopped short of the feed";
  s.Rack();
  s.PullTrigger();
  // The rack opened one place in the tube; with a full tube the tap would not start any loading.
  ASSERT_EQ(RoundsLeft(s.gun), 5);
  s.w.Tap(&s.port->Owner());
  ASSERT_TRUE(s.port->IsLoading());
  s.port->Owner().SetActive(false);
  // No frame is stepped after SetActive(false), so the loading has to end within the deactivation
  // itself.
  EXPECT_FALSE(s.port->IsInTransition());
  EXPECT_FALSE(s.gun->Reloading());
  s.port->Owner().SetActive(true);
  s.w.Tap(&s.port->Owner());
  ASSERT_TRUE(SettleAny(s.w, 80));
  EXPECT_EQ(RoundsLeft(s.gun), 6) << "the port works again";
}

namespace {
// The whole cycle: rack, fire the tube dry, reload, rack; by touch or by the simulator.
LongGunState Cycle(bool bySimulator) {
  // Both variants share the loop and the checks and differ only in how load, fire and reload are
  // triggered. The simulator's variant also checks that its buttons are enabled before each press.
  Shotgun s;
  ShotLog log(s.gun);
  auto load = [&] {
    if (bySimulator) {
      EXPECT_TRUE(s.sim->CanLoad());
      s.sim->Load();
      SettleAny(s.w);
    } else {
      s.Rack();
    }
  };
  auto fire = [&] {
    if (bySimulator) {
      EXPECT_TRUE(s.sim->CanFire());
      s.sim->FireOnce();
      SettleAny(s.w);
    } else {
      s.PullTrigger();
    }
  };
  // Each pass moves one shell from the tube to the chamber and fires it, so six passes empty the
  // tube of 6. The last hull stays chambered.
  for (int i = 0; i < 6; ++i) {
    load();
    fire();
  }
  EXPECT_EQ(log.fired, 6);
  EXPECT_EQ(RoundsLeft(s.gun), 0);
  if (bySimulator) {
    EXPECT_FALSE(s.sim->CanLoad()) << "an empty tube";
    EXPECT_TRUE(s.sim->CanReload());
    s.sim->Reload();
  } else {
    s.w.Tap(&s.port->Owner());
  }
  EXPECT_TRUE(SettleAny(s.w, 200));
  EXPECT_EQ(RoundsLeft(s.gun), 6);
  // Throws out that last hull and chambers a live shell, which leaves 5 of the 6 in the tube.
  load();
  return s.State();
}
}  // namespace

TEST(PumpShotgun, TheWholeCycleByTouchAndBySimulatorEndsTheSame) {
  LongGunState byTouch = Cycle(false);
  LongGunState bySimulator = Cycle(true);
  EXPECT_EQ(byTouch, bySimulator) << byTouch.Text() << "\n" << bySimulator.Text();
  // Equality alone would also pass if both ways ended in the same wrong state, so the expected
  // values are checked too.
  EXPECT_EQ(byTouch.tube, 5);
  EXPECT_EQ(byTouch.chamber, "live");
  EXPECT_TRUE(byTouch.loaded);
  EXPECT_FALSE(byTouch.inTransition);
  EXPECT_TRUE(byTouch.playerProvider);
}

TEST(PumpShotgun, AuthoringChecks) {
  Shotgun s;
  auto errors = [](kx::Component& c) {
    // A fresh report for each call, so errors from an earlier check cannot carry over.
    kx::ValidationReport report;
    c.Validate(report);
    return report.Errors();
  };
  EXPECT_TRUE(errors(*s.gun).empty());
  std::vector<kx::Ref<GunPart>> parts = s.gun->otherGunParts;
  s.gun->otherGunParts.clear();
  EXPECT_FALSE(errors(*s.gun).empty()) << "a loading port the gun does not list";
  // Put back before the next check, so the port's zero interval is the only fault left in place.
  s.gun->otherGunParts = parts;
  s.port->_shellInterval = 0.0f;
  EXPECT_FALSE(errors(*s.port).empty());
}

namespace {
void SoakShotgun(int frames, std::uint64_t seed) {
  Shotgun s;
  // The soak runs on the shotgun's own workshop, passed in as s.w, so these pointers stay valid
  // throughout.
  std::vector<kx::SceneObject*> targets = {s.gun->Trigger()->_handle.Get(), s.ForeEnd(), &s.port->Owner()};
  guntest::LongGunSoak(
      "PumpShotgun", targets, frames, seed,
      [&](Workshop&) {
        SettleAny(s.w, 100);
        // The storm may leave the pump at the back, where it would rest for good; one touch sends
        // it home so that the gun can settle.
        if (s.pump->IsHandleInMax()) s.TouchPump();
      },
      s.w);
  EXPECT_FALSE(s.pump->IsHandleInMax());
}
}  // namespace

TEST(PumpShotgun, SoakOfThreeThousandFrames) { SoakShotgun(3000, 21); }
TEST(PumpShotgun, DISABLED_SoakOfHundredThousandFrames) { SoakShotgun(100000, 22); }
