// The bolt-action sniper: the handle is lifted before the bolt comes back, the bolt has no
// spring, and only a bolt home with its handle locked down fires; the simulator's Load does
// lift, pull, push and lock as a finger would.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "gun/models/bolt_sniper/sniper.h"
#include "long_gun_fixture.h"

using guntest::LongGunState;
using guntest::RoundsLeft;
using guntest::SettleAny;
using guntest::ShotLog;
using guntest::Workshop;
using Safety = SafetySwitch::SafetyMode;

namespace {

// Members initialise in the order they are declared, so the workshop must come first, then the
// gun, then the parts looked up through it. If the cast to Sniper fails, bolt and sim stay null
// instead of being reached through a null gun.
struct SniperRig {
  Workshop w{"BoltSniper"};
  Sniper* gun = dynamic_cast<Sniper*>(w.manager->Gun());
  SniperBoltCarrier* bolt = gun ? gun->Bolt() : nullptr;
  SniperAutoSimulator* sim = gun ? gun->Owner().GetComponent<SniperAutoSimulator>() : nullptr;

  kx::SceneObject* Handle() { return bolt->handle.Get(); }
  // The distance is in world units, spread over four moves. With release false the finger stays
  // down, and the returned position is what Release needs later to lift it.
  kx::Vec2 Drag(kx::Vec2 world, bool release = true) { return w.Drag(Handle(), world, 4, release); }
  // Lift, pull back, push home, lock down.
  void Cycle() {
    Drag({0.0f, 1.2f});
    // The bolt's travel is 1.5, so a drag of 1.8 runs past the end and the bolt stops at its limit
    // even if the held gun loses a little of the movement.
    Drag({-1.8f, 0.0f});
    Drag({1.8f, 0.0f});
    Drag({0.0f, -1.2f});
    SettleAny(w);
  }
  void PullTrigger() {
    w.Drag(gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2);
    SettleAny(w);
  }
  void SetSafety(Safety mode) {
    // Taps step through the modes until the wanted one shows. The limit of three keeps a mode that
    // never comes up from hanging the test, and the twelve steps let one tap finish before the
    // mode is read again.
    for (int i = 0; i < 3 && gun->SafetySwitch()->CurrentSafetyMode() != mode; ++i) {
      w.Tap(gun->SafetySwitch()->_touchableGO.Get());
      w.Step(12);
    }
  }
  LongGunState State() {
    LongGunState s;
    // For this gun the tube field holds the rounds in the magazine; the one in the chamber is not
    // counted.
    s.tube = RoundsLeft(gun);
    s.chamber = bolt->ChamberState();
    s.loaded = bolt->Loaded();
    s.bolt = bolt->Normalized();
    s.lift = bolt->UnlockNormalized();
    s.inTransition = gun->IsInTransition();
    s.reloading = gun->Reloading();
    s.playerProvider = guntest::PlayerProviderOnAll(gun);
    return s;
  }
};

bool Playing(const kx::Ref<kx::AudioSource>& s) { return s && s->IsPlaying(); }

}  // namespace

TEST(BoltSniper, TheHandleLiftsBeforeTheBoltMovesAndTheBoltStaysWhereItIsLeft) {
  SniperRig s;
  ASSERT_NE(s.bolt, nullptr);
  // Four drawings make three equal steps of lift: index 0 is locked down, index 3 is fully raised,
  // and each step is worth a third.
  ASSERT_EQ(s.bolt->_handleUnLockStates.size(), 4u);
  // Twice the full travel, so a handle that failed to hold the bolt would show clearly.
  s.Drag({-3.0f, 0.0f});
  EXPECT_EQ(s.bolt->Normalized(), 0.0f) << "a locked handle holds the bolt";
  EXPECT_FALSE(s.gun->IsInTransition());

  s.Drag({0.0f, s.bolt->_unlockHandleDistance});
  EXPECT_EQ(s.bolt->UnlockNormalized(), 1.0f);
  EXPECT_EQ(s.bolt->HandleUnLockIndex(), 3);
  EXPECT_TRUE(Playing(s.bolt->_unLockAudio));
  EXPECT_TRUE(s.gun->IsInTransition()) << "a raised handle keeps the part moving";

  s.Drag({-0.9f, 0.0f});  // 0.6 of the 1.5 travel
  EXPECT_NEAR(s.bolt->Normalized(), 0.6f, 1e-3f);
  // Thirty idle frames give a spring, if there were one, time to move the bolt off 0.6.
  s.w.Step(30);
  EXPECT_NEAR(s.bolt->Normalized(), 0.6f, 1e-3f) << "no spring";
  EXPECT_TRUE(s.bolt->IsInTransition());
  s.Drag({0.0f, -1.0f});
  s.Drag({0.0f, 1.0f});
  EXPECT_EQ(s.bolt->UnlockNormalized(), 1.0f) << "the handle cannot turn with the bolt open";
}

TEST(BoltSniper, AHalfLiftShowsTheNearestDrawingAndSettlesOnItWhenReleased) {
  SniperRig s;
  // A touch past half way: the held gun tilts a degree, which the drag loses.
  kx::Vec2 at = s.Drag({0.0f, 0.505f}, false);
  EXPECT_NEAR(s.bolt->UnlockNormalized(), 0.5f, 0.01f);
  EXPECT_EQ(s.bolt->HandleUnLockIndex(), 2) << "1.5 goes to the even 2";
  s.w.Release(at);
  // On release the lift snaps to the drawing being shown: index 2 of 3 steps is 2/3, not the 0.5
  // where the finger stopped.
  EXPECT_NEAR(s.bolt->UnlockNormalized(), 2.0f / 3.0f, 1e-5f);
  s.Drag({0.0f, -1.0f});
  EXPECT_EQ(s.bolt->UnlockNormalized(), 0.0f);
  EXPECT_TRUE(Playing(s.bolt->_lockAudio));
  EXPECT_TRUE(SettleAny(s.w));
}

TEST(BoltSniper, OnlyABoltHomeAndLockedDownFires) {
  SniperRig s;
  ShotLog log(s.gun);
  // The safety has to be off first, or the refused shot below could carry a reason other than
  // NotLoaded.
  s.SetSafety(Safety::Single);
  s.Drag({0.0f, 1.2f});
  s.Drag({-1.8f, 0.0f});
  s.Drag({1.8f, 0.0f});
  // Pushing the bolt home already chambers the round; locking the handle is a separate condition
  // that Loaded also needs.
  ASSERT_STREQ(s.bolt->ChamberState(), "live");
  EXPECT_FALSE(s.bolt->Loaded()) << "the handle is still up";
  s.PullTrigger();
  EXPECT_EQ(log.fired, 0);
  ASSERT_EQ(log.failures.size(), 1u);
  EXPECT_EQ(log.failures[0], std::vector<ShootFailReason>{ShootFailReason::NotLoaded});
  s.Drag({0.0f, -1.2f});
  ASSERT_TRUE(SettleAny(s.w));
  EXPECT_TRUE(s.sim->CanFire());
  s.PullTrigger();
  EXPECT_EQ(log.fired, 1);
  EXPECT_STREQ(s.bolt->ChamberState(), "spent");
  EXPECT_FALSE(s.sim->CanFire()) << "a spent case is chambered";
  EXPECT_TRUE(s.sim->CanLoad());
}

namespace {
// The whole cycle: safety off, work the bolt, fire the magazine dry, change it, work the bolt.
LongGunState Cycle(bool bySimulator) {
  SniperRig s;
  ShotLog log(s.gun);
  // Read before anything is fired, so the loop and the refill check follow the gun's own magazine
  // size instead of a fixed number.
  const int rounds = RoundsLeft(s.gun);
  auto load = [&] {
    if (bySimulator) {
      EXPECT_TRUE(s.sim->CanLoad());
      s.sim->Load();
      SettleAny(s.w);
    } else {
      s.Cycle();
    }
  };
  if (bySimulator) {
    s.sim->Switch();
    SettleAny(s.w);
    s.w.Step(12);
  } else {
    s.SetSafety(Safety::Single);
  }
  EXPECT_EQ(s.gun->SafetySwitch()->CurrentSafetyMode(), Safety::Single);
  // The chamber starts without a live round, so each pass loads before it fires. The last shot
  // leaves the magazine at 0 and a spent case in the chamber.
  for (int i = 0; i < rounds; ++i) {
    load();
    if (bySimulator) {
      EXPECT_TRUE(s.sim->CanFire());
      s.sim->FireOnce();
      SettleAny(s.w);
    } else {
      s.PullTrigger();
    }
  }
  EXPECT_EQ(log.fired, rounds);
  EXPECT_EQ(RoundsLeft(s.gun), 0);
  if (bySimulator) {
    EXPECT_FALSE(s.sim->CanLoad()) << "an empty magazine";
    s.sim->Reload();
  } else {
    s.w.Drag(s.gun->MagazineHolder()->TouchableGO(), {0.0f, -1.2f}, 4);
  }
  EXPECT_TRUE(SettleAny(s.w, 300));
  EXPECT_EQ(RoundsLeft(s.gun), rounds);
  // One more load takes a round from the full magazine: 5 becomes 4, the count the caller expects
  // beside a live chamber.
  load();
  return s.State();
}
}  // namespace

TEST(BoltSniper, TheWholeCycleByTouchAndBySimulatorEndsTheSame) {
  LongGunState byTouch = Cycle(false);
  LongGunState bySimulator = Cycle(true);
  EXPECT_EQ(byTouch, bySimulator) << byTouch.Text() << "\n" << bySimulator.Text();
  EXPECT_EQ(byTouch.tube, 4);
  EXPECT_EQ(byTouch.chamber, "live");
  EXPECT_TRUE(byTouch.loaded);
  EXPECT_EQ(byTouch.lift, 0.0f);
  EXPECT_FALSE(byTouch.inTransition);
  EXPECT_TRUE(byTouch.playerProvider);
}

TEST(BoltSniper, TheHandleNeedsTwoDrawingsWithExactlyOneShown) {
  SniperRig s;
  auto errors = [&] {
    // A fresh report for each call keeps errors from an earlier check out of the next count.
    kx::ValidationReport report;
    s.bolt->Validate(report);
    return report.Errors().size();
  };
  EXPECT_EQ(errors(), 0u);
  // This copies the list but not the drawings: the entries still refer to the same scene objects,
  // so SetActive below changes what the bolt validates.
  auto drawings = s.bolt->_handleUnLockStates;
  s.bolt->_handleUnLockStates.resize(1);
  EXPECT_GT(errors(), 0u) << "one drawing divides the lift by zero";
  s.bolt->_handleUnLockStates = drawings;
  drawings[1]->SetActive(true);
  EXPECT_GT(errors(), 0u) << "two drawings shown";
  drawings[1]->SetActive(false);
  drawings[0]->SetActive(false);
  EXPECT_GT(errors(), 0u) << "none shown";
}

namespace {
void SoakSniper(int frames, std::uint64_t seed) {
  SniperRig s;
  std::vector<kx::SceneObject*> targets = {s.gun->Trigger()->_handle.Get(), s.Handle(), s.gun->MagazineHolder()->TouchableGO(),
                                           s.gun->SafetySwitch()->_touchableGO.Get()};
  guntest::LongGunSoak(
      "BoltSniper", targets, frames, seed,
      [&](Workshop&) {
        // The result is ignored on purpose: a raised handle keeps the gun in transition, so this
        // wait may run to its limit before the handle is dealt with.
        SettleAny(s.w, 200);
        // A handle left up is where the player left it: push the bolt home and lock it.
        if (s.bolt->UnlockNormalized() > 0.0f) {
          // A partly raised handle is lifted fully first, since the bolt cannot be pushed home
          // until it is unlocked.
          s.Drag({0.0f, 1.2f});
          s.Drag({2.0f, 0.0f});
          s.Drag({0.0f, -1.2f});
        }
      },
      s.w);
  EXPECT_EQ(s.bolt->UnlockNormalized(), 0.0f);
}
}  // namespace

TEST(BoltSniper, SoakOfThreeThousandFrames) { SoakSniper(3000, 31); }
TEST(BoltSniper, DISABLED_SoakOfHundredThousandFrames) { SoakSniper(100000, 32); }
