// The workshop driven end to end: scripted touches on the rifle's parts at camera pixels.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/clip_player.h"
#include "engine/audio/audio.h"
#include "workshop_fixture.h"

using guntest::Workshop;
using Mode_ = SafetySwitch::SafetyMode;

namespace {

// Counts shots and keeps the reason list of each failed attempt, in order. Both handlers capture
// this, so a log must stay at its address while the gun can raise events. Create it before the
// first pull, since earlier shots are not counted.
struct ShotLog {
  int fired = 0;
  std::vector<std::vector<ShootFailReason>> failures;
  explicit ShotLog(Gun* gun) {
    gun->Fired.Add([this] { ++fired; });
    gun->ShootAttemptFailed.Add([this](Gun*, const std::vector<ShootFailReason>& r) { failures.push_back(r); });
  }
};

// Pull the trigger fully and hold it; returns the finger position.
kx::Vec2 PullTrigger(Workshop& w) { return w.Drag(w.GetTrigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false); }

}  // namespace

// Checks the state the other tests start from: 30 rounds in the magazine, an empty chamber and the
// selector on Lock.
TEST(WorkshopE2E, LoadsTheRifleReadyForTouch) {
  Workshop w;
  ASSERT_NE(w.manager, nullptr);
  // The fixture steps at most 20 frames waiting for initialisation and then carries on regardless,
  // so a scene that is too slow to load is caught here.
  ASSERT_TRUE(w.manager->Initialized());
  ASSERT_NE(w.Gun(), nullptr);
  EXPECT_EQ(w.Gun()->Owner().Name(), "Gun_MagazineRifle");
  EXPECT_EQ(w.manager->GunId(), "MagazineRifle");
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_TRUE(w.Gun()->Interaction());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
  EXPECT_FALSE(w.Bolt()->Loaded());
  EXPECT_EQ(w.Selector()->CurrentSafetyMode(), Mode_::Lock);
  // 1920 x 1080 with the rifle's camera size 5 and no banner.
  EXPECT_EQ(w.Camera()->orthographicSize, Build::LevelManager::CameraSizeFor(5.0f, 0.0f, 1080.0f, 1920.0f, w.Camera()->Aspect()));
}

// The finger stays down after the drag so that the fully open bolt can be examined before the
// release sends it home.
TEST(WorkshopE2E, RackAndReleaseChambersARound) {
  Workshop w;
  w.Drag(w.Bolt()->handle.Get(), {-1.2f, 0.0f}, 4, false);
  EXPECT_FLOAT_EQ(w.Bolt()->Normalized(), 1.0f);
  EXPECT_TRUE(w.Gun()->IsInTransition());
  EXPECT_NE(w.Bolt()->GetCurrentBullet(), nullptr) << "a round is fed at the back";
  // The count drops from 30 to 29 while the bolt is still back: the round leaves the magazine on
  // feeding, not on chambering. The same 29 is expected after the bolt closes, so closing takes no
  // second round.
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29);
  EXPECT_GT(w.Gun()->GunRoatation(), 1.9f) << "the gun tilts while the handle is held";
  w.Release(w.ScreenOf(w.Bolt()->handle.Get()));
  ASSERT_TRUE(w.SettleGun());
  EXPECT_TRUE(w.Bolt()->Loaded());
  Bullet* round = w.Bolt()->GetCurrentBullet();
  ASSERT_NE(round, nullptr);
  EXPECT_FALSE(round->Shooted());
  kx::Vec3 chamber = w.Bolt()->loadBulletDetails.innerBulletPoint->GetTransform().Position();
  EXPECT_NEAR(glm::length(round->GetTransform().Position() - chamber), 0.0f, 1e-4f);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29);
}

// A press without movement must not leave the bolt in transition. The mode switch at the end
// confirms it, because a mode change is refused while the bolt is moving.
TEST(WorkshopE2E, TapOnTheHandleEndsItsTransition) {
  Workshop w;
  w.Tap(w.Bolt()->handle.Get());
  w.Step();
  EXPECT_FALSE(w.Bolt()->IsInTransition());
  EXPECT_FALSE(w.Gun()->IsInTransition());
  w.manager->SetCurrentMode(Mode::BuildMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::BuildMode);
}

TEST(WorkshopE2E, ShortPullNeitherFeedsNorEjects) {
  Workshop w;
  // Half the travel used for a full rack, 0.6 instead of 1.2 world units, and released at the end
  // by Drag's default argument.
  w.Drag(w.Bolt()->handle.Get(), {-0.6f, 0.0f}, 3);
  ASSERT_TRUE(w.SettleGun());
  EXPECT_EQ(w.Bolt()->GetCurrentBullet(), nullptr);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
  EXPECT_FALSE(w.Bolt()->Loaded());
}

TEST(WorkshopE2E, SingleFireTakesOneRoundPerPull) {
  Workshop w;
  ShotLog log(w.Gun());
  w.Rack();
  w.SetSafety(Mode_::Single);
  ASSERT_EQ(w.Selector()->CurrentSafetyMode(), Mode_::Single);
  auto* player = w.Gun()->Owner().GetComponent<kx::ClipPlayer>();
  for (int pull = 1; pull <= 3; ++pull) {
    kx::Vec2 at = PullTrigger(w);
    // Twenty frames of 1/32 s are 0.625 s with the trigger held. The count must still equal the
    // number of pulls, which shows that holding does not repeat the shot in Single.
    w.Step(20);  // held well past the bolt cycle
    EXPECT_EQ(log.fired, pull);
    w.Release(at);
    ASSERT_TRUE(w.SettleGun());
    // Racking takes the first round, leaving 29, and each shot's cycle feeds one more: 28 after
    // the first pull, 27 after the second, 26 after the third.
    EXPECT_EQ(w.Mag()->CurrentBullets(), 29 - pull);
    EXPECT_TRUE(w.Bolt()->Loaded()) << "the carrier cycles and chambers the next round";
  }
  EXPECT_TRUE(log.failures.empty());
  // Once the gun has settled, no clip may still be playing and the time scale must be back at 1.
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
  auto* rec = w.tw->System<kx::Audio>().Recorder();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->CountOf("shot"), 3u);
}

TEST(WorkshopE2E, ContinuousFireEmptiesTheMagazineAndLocksOpen) {
  Workshop w;
  ShotLog log(w.Gun());
  w.Rack();
  w.SetSafety(Mode_::Continues);
  ASSERT_EQ(w.Selector()->CurrentSafetyMode(), Mode_::Continues);
  kx::Vec2 at = PullTrigger(w);
  int maxPerFrame = 0;
  // Thirty shots are the chambered round plus the 29 left in the magazine. The limit of 600 frames
  // ends the loop if the gun stops firing early, and the count below then fails.
  for (int i = 0; i < 600 && log.fired < 30; ++i) {
    int before = log.fired;
    w.Step();
    maxPerFrame = std::max(maxPerFrame, log.fired - before);
  }
  // The trigger is still held here, so the extra frames give the bolt time to reach its lock and
  // show that no shot follows the thirtieth.
  w.Step(30);
  EXPECT_EQ(log.fired, 30);
  EXPECT_LE(maxPerFrame, 1) << "no two shots in one frame";
  EXPECT_EQ(w.Mag()->CurrentBullets(), 0);
  EXPECT_TRUE(w.Bolt()->ReturnHandleLocked);
  EXPECT_FLOAT_EQ(w.Bolt()->Normalized(), w.Bolt()->LockedNormalizedOfHandle());
  EXPECT_FALSE(w.Bolt()->IsInTransition());
  EXPECT_FALSE(w.Bolt()->Loaded());
  w.Release(at);
  ASSERT_TRUE(w.SettleGun());
  // A further pull on the empty, open gun fails for want of a bullet.
  at = PullTrigger(w);
  w.Release(at);
  // Exactly one failure is expected, from the second pull. Holding the trigger on after the last
  // shot must therefore report none.
  ASSERT_EQ(log.failures.size(), 1u);
  EXPECT_EQ(log.failures[0], std::vector<ShootFailReason>{ShootFailReason::NoBullet});
}

// Three pulls, three different reason lists. The lists are compared as vectors, so the order of
// reasons matters: NotLoaded comes before LockSafetySwitch.
TEST(WorkshopE2E, FailedPullsReportTheirReasons) {
  Workshop w;
  ShotLog log(w.Gun());
  // Safety on, nothing chambered, magazine full.
  kx::Vec2 at = PullTrigger(w);
  w.Release(at);
  ASSERT_TRUE(w.SettleGun());
  // Safety off, nothing chambered.
  w.SetSafety(Mode_::Single);
  at = PullTrigger(w);
  w.Release(at);
  ASSERT_TRUE(w.SettleGun());
  // Chambered, safety back on: the round stays where it is.
  w.Rack();
  w.SetSafety(Mode_::Lock);
  // SetSafety taps the selector at most three times and reports nothing if the mode was not
  // reached, so the mode is checked before relying on it.
  ASSERT_EQ(w.Selector()->CurrentSafetyMode(), Mode_::Lock);
  at = PullTrigger(w);
  w.Release(at);
  ASSERT_TRUE(w.SettleGun());
  ASSERT_EQ(log.failures.size(), 3u);
  EXPECT_EQ(log.failures[0], (std::vector<ShootFailReason>{ShootFailReason::NotLoaded, ShootFailReason::LockSafetySwitch}));
  EXPECT_EQ(log.failures[1], std::vector<ShootFailReason>{ShootFailReason::NotLoaded});
  EXPECT_EQ(log.failures[2], std::vector<ShootFailReason>{ShootFailReason::LockSafetySwitch});
  EXPECT_EQ(log.fired, 0);
  // A refused pull must not use up the chambered round: the bolt still offers it and the magazine
  // stays at 29.
  EXPECT_TRUE(w.Bolt()->IsReadyToTakeBulletToShoot());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29);
}

TEST(WorkshopE2E, MagazineOutPastTheLeavePointComesBackRefilled) {
  Workshop w;
  ShotLog log(w.Gun());
  w.Rack();
  w.SetSafety(Mode_::Single);
  kx::Vec2 at = PullTrigger(w);
  w.Step(10);
  w.Release(at);
  ASSERT_TRUE(w.SettleGun());
  // One round went to the rack and one to the cycle after the shot, so 30 becomes 28. Starting
  // below full makes the refill visible later.
  ASSERT_EQ(w.Mag()->CurrentBullets(), 28);
  MagazineHolder* holder = w.Holder();
  int leaved = 0, returned = 0;
  holder->MagazineLeaved.Add([&] { ++leaved; });
  holder->MagazineReturned.Add([&] { ++returned; });
  kx::Vec3 seat = holder->magHandleOriginalPoint->GetTransform().Position();
  // Held at the end of the pull, so the Interaction state can be seen before the release starts
  // the automatic movement.
  w.Drag(holder->TouchableGO(), {0.0f, -1.2f}, 4, false);
  EXPECT_EQ(holder->CurrentState(), MagazineHolder::State::Interaction);
  EXPECT_TRUE(w.Gun()->Reloading());
  EXPECT_TRUE(holder->AbleToDropMagazine());
  w.Release(w.ScreenOf(holder->TouchableGO()));
  EXPECT_EQ(holder->CurrentState(), MagazineHolder::State::AutoMoving);
  EXPECT_FALSE(holder->EnableInteraction());
  EXPECT_TRUE(w.StepUntil([&] { return leaved == 1; }));
  EXPECT_EQ(w.Mag()->Owner().Parent(), nullptr) << "the magazine flew off on its own";
  ASSERT_TRUE(w.SettleGun());
  // MagazineReturned belongs to a magazine that slides home without leaving; a full reload ends
  // without raising it.
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(holder->CurrentState(), MagazineHolder::State::None);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
  EXPECT_EQ(w.Mag()->Owner().Parent(), holder->magazineHandle.Get());
  EXPECT_NEAR(glm::length(holder->magazineHandle->GetTransform().Position() - seat), 0.0f, 1e-5f);
  EXPECT_FALSE(w.Gun()->Reloading());
  EXPECT_TRUE(holder->EnableInteraction());
  EXPECT_TRUE(w.Bolt()->Loaded()) << "the chambered round stays";
  auto* rec = w.tw->System<kx::Audio>().Recorder();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->CountOf("mag_out"), 1u);
  EXPECT_EQ(rec->CountOf("mag_in"), 1u);
}

// A magazine that has left the gun feeds nothing: neither while it flies off nor once it is
// refilled on its way back; the seated one feeds again.
TEST(WorkshopE2E, OnlyASeatedMagazineFeedsTheBolt) {
  Workshop w;
  MagazineHolder* holder = w.Holder();
  SimpleBoltCarrier* bolt = w.Bolt();
  Magazine* mag = w.Mag();
  w.Drag(holder->TouchableGO(), {0.0f, -1.2f}, 4);
  ASSERT_EQ(holder->CurrentState(), MagazineHolder::State::AutoMoving);
  EXPECT_EQ(holder->BulletProvider(), nullptr);
  // Rack while the magazine runs out and flies off.
  w.Drag(bolt->handle.Get(), {-1.2f, 0.0f}, 4);
  EXPECT_EQ(bolt->GetCurrentBullet(), nullptr) << "fed from a magazine outside the gun";
  EXPECT_EQ(mag->CurrentBullets(), 30);
  // Waits for the bolt alone. Waiting for the whole gun would also let the magazine get home, and
  // the second rack needs it still on its way.
  ASSERT_TRUE(w.StepUntil([&] { return !bolt->IsInTransition(); }));
  EXPECT_TRUE(bolt->ReturnHandleLocked) << "no feed: the bolt holds open";
  // Rack again once the magazine is refilled but not yet home.
  ASSERT_TRUE(w.StepUntil([&] { return holder->CurrentState() == MagazineHolder::State::Leaved && holder->IsReloading(); }));
  ASSERT_EQ(mag->CurrentBullets(), 30);
  // Full again but not yet attached to the handle, which is the moment when the count alone would
  // wrongly suggest that it can feed.
  ASSERT_NE(mag->Owner().Parent(), holder->magazineHandle.Get());
  w.Drag(bolt->handle.Get(), {-1.2f, 0.0f}, 4);
  EXPECT_EQ(bolt->GetCurrentBullet(), nullptr) << "fed from the refilled magazine before it was seated";
  EXPECT_EQ(mag->CurrentBullets(), 30);
  ASSERT_TRUE(w.SettleGun());
  ASSERT_EQ(holder->CurrentState(), MagazineHolder::State::None);
  EXPECT_EQ(holder->BulletProvider(), mag);
  // The bolt's provider matches the holder's again once the magazine is seated.
  EXPECT_EQ(bolt->BulletProvider(), mag);
  EXPECT_FALSE(bolt->Loaded());
  // Seated: the next rack feeds and chambers.
  w.Rack();
  EXPECT_TRUE(bolt->Loaded());
  EXPECT_EQ(mag->CurrentBullets(), 29);
}

TEST(WorkshopE2E, ReleaseBeforeTheLeavePointSlidesHomeWithoutReload) {
  Workshop w;
  MagazineHolder* holder = w.Holder();
  // One round is removed by hand so that an unwanted refill would show as 30 instead of 29.
  w.Mag()->TakeBullet();
  int leaved = 0, returned = 0;
  holder->MagazineLeaved.Add([&] { ++leaved; });
  holder->MagazineReturned.Add([&] { ++returned; });
  kx::Vec3 seat = holder->magHandleOriginalPoint->GetTransform().Position();
  w.Drag(holder->TouchableGO(), {0.0f, -0.5f}, 2, false);
  // The handle must really have moved down, or the return to the seat checked below would prove
  // nothing.
  EXPECT_LT(holder->magazineHandle->GetTransform().Position().y, seat.y - 0.3f);
  EXPECT_FALSE(holder->AbleToDropMagazine());
  w.Release(w.ScreenOf(holder->TouchableGO()));
  ASSERT_TRUE(w.SettleGun());
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(leaved, 0);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29) << "no refill";
  EXPECT_NEAR(glm::length(holder->magazineHandle->GetTransform().Position() - seat), 0.0f, 1e-5f);
  EXPECT_FALSE(w.Gun()->Reloading());
  EXPECT_TRUE(holder->EnableInteraction());
}

TEST(WorkshopE2E, ModeChangeWaitsForTheBoltToRest) {
  Workshop w;
  int changes = 0;
  // ModeChanged is a static event and the handler refers to a local counter, so it is removed by
  // its id before the test ends.
  auto id = Build::LevelManager::ModeChanged.Add([&](Mode) { ++changes; });
  kx::Vec2 at = w.Drag(w.Bolt()->handle.Get(), {-1.2f, 0.0f}, 4, false);
  w.manager->SetCurrentMode(Mode::BuildMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
  w.Release(at);
  // Asked again after the finger is up: letting go is not enough, the bolt must have come to rest.
  w.manager->SetCurrentMode(Mode::BuildMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode) << "the bolt is still running home";
  ASSERT_TRUE(w.SettleGun());
  w.manager->SetCurrentMode(Mode::BuildMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::BuildMode);
  EXPECT_FALSE(w.Gun()->Interaction());
  EXPECT_TRUE(w.Gun()->Builder()->Active());
  w.manager->SetCurrentMode(Mode::BuildMode);
  // One event for four requests: the two refused ones and the repeat of the current mode raise
  // nothing.
  EXPECT_EQ(changes, 1);
  // In build mode touches reach no part.
  w.Drag(w.Bolt()->handle.Get(), {-1.2f, 0.0f}, 4);
  EXPECT_FALSE(w.Gun()->IsInTransition());
  EXPECT_EQ(w.Bolt()->Normalized(), 0.0f);
  Build::LevelManager::ModeChanged.Remove(id);
}
