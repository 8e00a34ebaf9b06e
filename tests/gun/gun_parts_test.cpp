// The rifle's parts one rule at a time: trigger travel and clicks, selector cycle, feed
// geometry, shot effects and settings, camera sizing, recoil re-entry, providers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/device/haptics.h"
#include "engine/particles/particle_system.h"
#include "gun/gun_auto_simulator.h"
#include "interaction/input_controller.h"
#include "storage/game_settings.h"
#include "workshop_fixture.h"

using guntest::Workshop;
using Safety = SafetySwitch::SafetyMode;

namespace {
// The volume is compared exactly, so callers must pass the same float literal the part plays at.
// The trigger tests use it to tell the press click at 0.7 from the release click at 0.5, which
// share one clip name.
std::size_t CountAtVolume(kx::World& world, const std::string& clip, float volume) {
  std::size_t n = 0;
  for (const auto& r : world.System<kx::Audio>().Recorder()->Records()) n += r.clip == clip && r.volume == volume;
  return n;
}
}  // namespace

TEST(CameraSize, FollowsTheAspectTableInSinglePrecision) {
  // With a factor of 0.5 the formula in the loop below gives (1080/1920) * (1 * 2 * 1920/1080) *
  // 0.5 = 1. In the next line the second argument adds to the first: (1080/2340) * (6 * 2 *
  // 1920/1080) * 0.5 = 4.923.
  EXPECT_EQ(Build::LevelManager::CameraSizeFor(1, 0, 1080, 1920, 1920.0f / 1080.0f), 1.0f);
  EXPECT_EQ(Build::LevelManager::CameraSizeFor(5, 1, 1080, 2340, 2340.0f / 1080.0f), 4.9230771f);
  struct Case {
    float w, h, k;
  };
  // The aspects are 1.6, 1.667, 1.5 and 1.4. Their factors do not rise steadily with the aspect,
  // so interpolating between entries would not reproduce them.
  for (const Case& c : {Case{1920, 1200, 0.52f}, Case{1280, 768, 0.4f}, Case{1620, 1080, 0.5f}, Case{1400, 1000, 0.45f}}) {
    float a = c.w / c.h;
    EXPECT_EQ(Build::LevelManager::AspectFactor(a), c.k) << c.w << "x" << c.h;
    // Kept in float and in this order because the result is compared exactly; regrouping the
    // products may change the last bit. For 1920x1200 it is 0.625 * 17.778 * 0.52, about 5.778.
    float expected = (c.h / c.w) * ((5.0f + 0.0f) * 2.0f * 1920.0f / 1080.0f) * c.k;
    EXPECT_EQ(Build::LevelManager::CameraSizeFor(5, 0, c.h, c.w, a), expected);
  }
}

TEST(Recoil, ReentryRestartsTheRiseFromTheMatchingHeight) {
  const kx::Vec2 rising{0.0f, 0.1f};
  struct Case {
    kx::Vec2 lowering;
    float t;
    bool restarts;
    float expected;
  };
  // At 0.3 the lowering is half done, so the rise restarts at 0.05, where it has the same height.
  // Past the end it restarts from 0, and before the lowering begins there is no restart. The last
  // window has no length, so the fraction would divide by zero; the end of the rise, 0.1, is
  // expected instead.
  const Case cases[] = {
      {{0.2f, 0.4f}, 0.3f, true, 0.1f * (1.0f - (0.3f - 0.2f) / (0.4f - 0.2f))},
      {{0.2f, 0.4f}, 0.45f, true, 0.0f},
      {{0.2f, 0.4f}, 0.15f, false, 0.0f},
      {{0.2f, 0.2f}, 0.25f, true, 0.1f},
  };
  for (const Case& c : cases) {
    // The value is only checked when a restart is reported, so -1 shows up as a mismatch if the
    // function returns true without writing it.
    float restart = -1.0f;
    EXPECT_EQ(Gun::RecoilRestartTime(c.t, rising, c.lowering, restart), c.restarts) << c.t;
    if (c.restarts) {
      EXPECT_EQ(restart, c.expected) << c.t;
    }
  }
}

TEST(Providers, ReloadAddsWithinTheLimits) {
  Workshop w;
  Magazine* mag = w.Mag();
  struct Case {
    int start, reload, expected;
  };
  // Reload(-1) fills up to 30, -2 changes nothing, and 100 is cut off at the capacity of 30.
  for (const Case& c : {Case{10, 0, 10}, Case{10, -1, 30}, Case{10, 5, 15}, Case{10, -2, 10}, Case{10, 100, 30}}) {
    while (mag->CurrentBullets() > c.start) mag->TakeBullet();
    // The loop above leaves at most c.start rounds, so this difference cannot be negative and be
    // taken for the fill request -1.
    mag->Reload(c.start - mag->CurrentBullets());
    ASSERT_EQ(mag->CurrentBullets(), c.start);
    mag->Reload(c.reload);
    EXPECT_EQ(mag->CurrentBullets(), c.expected) << c.reload;
  }
  auto* simple = w.tw->CreateObject("Box")->AddComponent<SimpleBulletProvider>();
  simple->_maxBullets = 30;
  simple->_maxReloadableBullet = 5;
  // The provider gets its full count in its first frame, so the capacity has to be set before this
  // step.
  w.Step();
  EXPECT_EQ(simple->CurrentBullets(), 30) << "full from its first frame";
  simple->TakeBullet();
  simple->TakeBullet();
  // Two rounds are missing, fewer than the 5 set in _maxReloadableBullet, so the fill reaches 30.
  simple->Reload(-1);
  EXPECT_EQ(simple->CurrentBullets(), 30);
}

TEST(Providers, TakingHonoursUnlimitedAmmoAndTheDummyRound) {
  Workshop w;
  Magazine* mag = w.Mag();
  kx::SceneObject* top = mag->DummyBullet();
  ASSERT_NE(top, nullptr);
  GameSettings::SetUnlimitedAmmo(true);
  // The take succeeds but the count stays at 30.
  EXPECT_TRUE(mag->TakeBullet());
  EXPECT_EQ(mag->CurrentBullets(), 30);
  // Must be off before the loop: with unlimited ammunition the count would never fall and the loop
  // would not end.
  GameSettings::SetUnlimitedAmmo(false);
  while (mag->CurrentBullets() > 0) mag->TakeBullet();
  EXPECT_FALSE(top->ActiveSelf());
  GameSettings::SetUnlimitedAmmo(true);
  EXPECT_FALSE(mag->TakeBullet()) << "unlimited ammunition still needs a bullet";
  GameSettings::SetUnlimitedAmmo(false);
  mag->Reload(-1);
  EXPECT_TRUE(top->ActiveSelf());
  // An inactive magazine reports no rounds whatever it held, and reports 30 again once it is
  // active.
  mag->Owner().SetActive(false);
  EXPECT_EQ(mag->CurrentBullets(), 0);
  mag->Owner().SetActive(true);
  EXPECT_EQ(mag->CurrentBullets(), 30);
}

// A frame is 1/32 s, so 8 per second takes 0.25 off the position each frame.
TEST(TriggerPart, PullAndSpringBackAtEightPerSecond) {
  Workshop w;
  Trigger* t = w.GetTrigger();
  std::vector<float> moves;
  std::vector<bool> activations;
  t->HandleMoved.Add([&](float, float n) { moves.push_back(n); });
  t->ActivateStateChanged.Add([&](bool a) { activations.push_back(a); });
  // The finger stays down, and the returned position is where Release must lift it. The pull is
  // longer than the travel, so the position stops at 1.
  kx::Vec2 at = w.Drag(t->_handle.Get(), {-0.5f, 0.0f}, 1, false);
  EXPECT_EQ(t->Normalized(), 1.0f);
  EXPECT_TRUE(t->IsActivated());
  EXPECT_EQ(w.tw->GetTime().TimeScale(), GameSettings::SimulationSpeed());
  EXPECT_EQ(CountAtVolume(*w.tw, "trigger_click", 0.7f), 1u);
  // Drops the values from the pull, so that the list compared below holds the spring-back alone.
  moves.clear();
  w.Release(at);
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
  // Release already runs the first frame of the spring-back. These four cover the other three
  // moves and one frame at rest, which must not raise HandleMoved again.
  w.Step(4);
  EXPECT_EQ(moves, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
  EXPECT_EQ(activations, (std::vector<bool>{true, false}));
  EXPECT_FALSE(t->IsInTransition());
  EXPECT_EQ(CountAtVolume(*w.tw, "trigger_click", 0.5f), 1u);
  // Outside a transition the position may not be set from code.
  EXPECT_THROW(t->SetNormalized(0.5f), std::logic_error);
}

TEST(TriggerPart, ClickThresholdsAreComparedInDoublePrecision) {
  Workshop w;
  Trigger* t = w.GetTrigger();
  // A drag of zero length leaves the trigger held at 0, which is what allows the SetNormalized
  // calls below.
  w.Drag(t->_handle.Get(), {0.0f, 0.0f}, 1, false);  // held at rest: in transition
  ASSERT_TRUE(t->IsInTransition());
  auto clicks = [&](float volume) { return CountAtVolume(*w.tw, "trigger_click", volume); };
  t->SetNormalized(0.9f);
  // 0.95f lies just under the double 0.95, so it does not reach the threshold. A comparison in
  // float would see the two as equal.
  t->SetNormalized(0.95f);  // 0.949999988 as a double
  EXPECT_EQ(clicks(0.7f), 0u);
  // Goes back below the threshold so that the next call crosses it from underneath.
  t->SetNormalized(0.9f);
  t->SetNormalized(0.9500001f);
  EXPECT_EQ(clicks(0.7f), 1u);
  t->SetNormalized(0.5f);
  // On the way down the rounding works the other way: 0.05f is slightly above the double 0.05, so
  // the release click has to wait for a smaller value.
  t->SetNormalized(0.05f);  // 0.0500000007
  EXPECT_EQ(clicks(0.5f), 0u);
  t->SetNormalized(0.5f);
  t->SetNormalized(0.0499999f);
  EXPECT_EQ(clicks(0.5f), 1u);
}

TEST(TriggerPart, RegrabStopsTheSpringBackWhereItIs) {
  Workshop w;
  Trigger* t = w.GetTrigger();
  kx::Vec2 at = w.Drag(t->_handle.Get(), {-0.5f, 0.0f}, 1, false);
  w.Release(at);
  w.Step();
  // One frame inside Release and one step bring the trigger from 1 through 0.75 to 0.5.
  float held = t->Normalized();
  ASSERT_EQ(held, 0.5f);
  w.tw->GetInput().PressFinger(0, w.ScreenOf(t->_handle.Get()));
  // Without the new finger two of these frames would be enough to bring it back to 0.
  w.Step(3);
  EXPECT_EQ(t->Normalized(), held);
  EXPECT_TRUE(t->IsInTransition());
}

TEST(SelectorPart, CyclesAndChangesModeWhenTheTurnEnds) {
  Workshop w;
  SafetySwitch* s = w.Selector();
  std::vector<Safety> changes;
  s->SafetyModeChanged.Add([&](Safety m) { changes.push_back(m); });
  w.Tap(s->_touchableGO.Get());  // the turn starts in the landing frame
  int frames = 0;
  // The limit of 20 frames ends the loop with a failed count instead of a hang if the mode never
  // changes.
  while (s->CurrentSafetyMode() == Safety::Lock && frames < 20) {
    w.Step();
    ++frames;
  }
  // 0.25 s at speed 4: eight frames of 1/32 s from the landing frame (which is two frames back).
  EXPECT_EQ(frames + 2, 8);
  w.Step(10);
  w.Tap(s->_touchableGO.Get());
  w.Tap(s->_touchableGO.Get());  // mid-turn: same target, no second change
  w.Step(12);
  w.Tap(s->_touchableGO.Get());
  w.Step(12);
  EXPECT_EQ(changes, (std::vector<Safety>{Safety::Continues, Safety::Single, Safety::Lock}));
  // Each of the four taps clicks, including the one in mid-turn that causes no mode change.
  EXPECT_EQ(w.tw->System<kx::Audio>().Recorder()->CountOf("selector_click"), 4u);
  // A switch of the Single type has no position for Continues, so asking for its angle throws.
  s->_switchType = SafetySwitch::SwitchType::Single;
  EXPECT_THROW(s->GetRotationForMode(Safety::Continues), std::invalid_argument);
}

TEST(BoltPart, FeedFollowsTheHandlePosition) {
  Workshop w;
  SimpleBoltCarrier* bolt = w.Bolt();
  const auto& d = bolt->loadBulletDetails;
  kx::Vec3 bottom = d.BottomPoint()->GetTransform().Position(), enter = d.EnterPoint()->GetTransform().Position();
  kx::Vec3 inner = d.innerBulletPoint->GetTransform().Position();
  float P = bolt->PushStartNormalize();
  // P is part of the expected point for 0.1 below, so it is pinned down first.
  ASSERT_NEAR(P, 0.3f, 1e-6f);
  struct Case {
    float n;
    kx::Vec3 expected;
  };
  // From back to front the round waits at the bottom point, rises in a straight line to the enter
  // point, rests there until the push starts at P, then moves toward the inner point. At 0.1 it
  // has gone 0.3 - 0.1 = 0.2 units along that line.
  const Case cases[] = {
      {0.8f, bottom},
      {0.475f, bottom + (enter - bottom) * 0.5f},
      {0.32f, enter},
      {0.1f, enter + glm::normalize(inner - enter) * ((P - 0.1f) * 1.0f)},
      {0.0f, inner},
  };
  for (const Case& c : cases) {
    kx::Vec3 p;
    kx::Quat q;
    bolt->CalculateBulletPointForHandleNormalized(c.n, p, q);
    EXPECT_NEAR(glm::length(p - c.expected), 0.0f, 1e-5f) << c.n;
  }
  // Order matters: the round has to be picked up at the back before moving forward can lock it to
  // the bolt and then load it.
  bolt->SetNormalized(1.0f);  // feeds a round at the back
  bolt->SetNormalized(0.1f);
  EXPECT_TRUE(bolt->LockedBullet);
  // The chamber counts as loaded only at the very end of the travel: 0.002 is still too far back,
  // 0.001 is enough.
  bolt->SetNormalized(0.002f);
  EXPECT_FALSE(bolt->Loaded());
  bolt->SetNormalized(0.001f);
  EXPECT_TRUE(bolt->Loaded());
  bolt->lockHandleIfNoBullet = false;
  EXPECT_THROW(bolt->UnlockReturnLocked(), std::logic_error);
}

TEST(BoltPart, RackingALoadedGunThrowsTheLiveRoundOut) {
  Workshop w;
  w.Rack();
  Bullet* live = w.Bolt()->GetCurrentBullet();
  ASSERT_NE(live, nullptr);
  // The reference empties itself when the bullet is destroyed, which the last check relies on; the
  // raw pointer would dangle.
  kx::Ref<Bullet> liveRef(live);
  float z = live->GetTransform().Position().z;
  float speed = -1.0f;
  // Takes the speed at the first handle move after the round has left its parent and has a body.
  // Later frames could already have changed the velocity.
  w.Bolt()->HandleMoved.Add([&](float) {
    if (speed < 0.0f && liveRef && !liveRef->Owner().Parent() && liveRef->Rigid()) speed = glm::length(liveRef->Rigid()->velocity());
  });
  w.Drag(w.Bolt()->handle.Get(), {-1.2f, 0.0f}, 4, false);
  ASSERT_TRUE(liveRef);
  EXPECT_EQ(liveRef->Owner().Parent(), nullptr) << "detached and flying";
  EXPECT_TRUE(liveRef->Front());
  EXPECT_FLOAT_EQ(liveRef->GetTransform().Position().z, z - 10.0f);
  EXPECT_FALSE(liveRef->Shooted());
  ASSERT_NE(liveRef->Rigid(), nullptr);
  EXPECT_FALSE(liveRef->Rigid()->isKinematic());
  EXPECT_GE(speed, 6.0f / 3.0f);
  EXPECT_LE(speed, 9.0f / 3.0f);
  EXPECT_NE(w.Bolt()->GetCurrentBullet(), live) << "a new round is fed in the same frame";
  // The first rack took one round and this one another: 30 - 2 = 28.
  EXPECT_EQ(w.Mag()->CurrentBullets(), 28);
  w.Step(100);  // three seconds later the case is gone
  EXPECT_FALSE(liveRef);
}

TEST(GunRules, DisableListAndRotation) {
  Workshop w;
  Gun* gun = w.Gun();
  IIntractableGunPart* trigger = gun->Trigger();
  IIntractableGunPart* holder = w.Holder();
  // The same part is added twice on purpose; a single removal further down must still enable it.
  gun->AddDisableParts({trigger, trigger});
  EXPECT_FALSE(trigger->EnableInteraction());
  // Switching interaction on for the whole gun does not override the disable list.
  gun->SetInteraction(true);
  EXPECT_FALSE(trigger->EnableInteraction());
  // Removing a part that was not listed neither disables it nor touches the listed trigger.
  gun->RemoveDisableParts({holder});
  EXPECT_TRUE(holder->EnableInteraction());
  gun->RemoveDisableParts({trigger});
  EXPECT_TRUE(trigger->EnableInteraction());
  // The tilt is read as a signed angle, so 270 degrees comes back as -90.
  gun->Pivot()->GetTransform().SetLocalEulerAngles({0, 0, 270});
  EXPECT_NEAR(gun->GunRoatation(), -90.0f, 1e-3f);
  gun->Pivot()->GetTransform().SetLocalEulerAngles({10, 20, 0});
  gun->SetGunRoatation(-30.0f);
  kx::Vec3 e = gun->Pivot()->GetTransform().LocalEulerAngles();
  EXPECT_NEAR(e.x, 10.0f, 1e-3f);
  EXPECT_NEAR(e.y, 20.0f, 1e-3f);
  EXPECT_NEAR(gun->GunRoatation(), -30.0f, 1e-3f);
}

TEST(GunRules, SmokeAndVibrationFollowTheSettings) {
  struct Case {
    bool on;
  };
  for (Case c : {Case{true}, Case{false}}) {
    // A fresh workshop for each case starts the play counts and haptic calls from zero.
    Workshop w;
    GameSettings::SetEnableSmoke(c.on);
    GameSettings::SetEnableVibration(c.on);
    w.Rack();
    w.SetSafety(Safety::Single);
    auto* flash = w.Gun()->_muzzleParticle.Get();
    auto* smoke = w.Gun()->_smokeParticle.Get();
    int fired = 0;
    // The handler runs inside the shot, so a flash count of 1 here proves the effects were started
    // before Fired was raised.
    w.Gun()->Fired.Add([&] {
      ++fired;
      EXPECT_EQ(flash->PlayCount(), 1) << "Fired comes last";
    });
    w.Gun()->ShootTheBullet(nullptr);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(smoke->PlayCount(), c.on ? 1 : 0);
    EXPECT_EQ(w.tw->System<kx::Haptics>().Recorder()->Calls().size(), c.on ? 1u : 0u);
    kx::Vec3 muzzle = w.Gun()->shootDetailsProvider->MuzzleFlashPoint()->GetTransform().Position();
    EXPECT_EQ(flash->GetTransform().Position(), muzzle);
  }
}

// The flash rides the muzzle while the gun recoils; the smoke stays where the shot left it.
TEST(GunRules, TheFlashRidesTheMuzzleThroughTheRecoil) {
  Workshop w;
  GameSettings::SetEnableSmoke(true);
  w.Rack();
  w.SetSafety(Safety::Single);
  kx::SceneObject* point = w.Gun()->shootDetailsProvider->MuzzleFlashPoint();
  ASSERT_NE(point, nullptr);
  // Has to be read before the shot, because the recoil moves the point.
  const kx::Vec3 atShot = point->GetTransform().Position();
  w.Gun()->ShootTheBullet(nullptr);
  auto* flash = w.Gun()->_muzzleParticle.Get();
  auto* smoke = w.Gun()->_smokeParticle.Get();
  w.Step(2);
  ASSERT_TRUE(flash->IsPlaying());
  const kx::Vec3 now = point->GetTransform().Position();
  // Without real movement a flash left at the shot position would pass the next check too.
  EXPECT_GT(glm::length(now - atShot), 1e-3f) << "the muzzle did not move in the recoil";
  EXPECT_LT(glm::length(flash->GetTransform().Position() - now), 1e-4f);
  EXPECT_LT(glm::length(smoke->GetTransform().Position() - atShot), 1e-4f);
}

TEST(GunRules, MuzzleDeviceChoosesPointAndSound) {
  Workshop w;
  ShootDetailsProvider* details = w.Gun()->shootDetailsProvider.Get();
  details->_muzzleBrakes.clear();  // only the devices below take part
  kx::SceneObject* a = w.tw->CreateObject("Suppressor");
  kx::SceneObject* b = w.tw->CreateObject("Brake");
  kx::SceneObject* pa = w.tw->CreateObject("PA");
  kx::SceneObject* pb = w.tw->CreateObject("PB");
  pa->GetTransform().SetPosition({7, 1, 0});
  pb->GetTransform().SetPosition({8, 1, 0});
  // Each entry holds the device, its flash point and whether it silences. Only an active device
  // counts, so the test selects one by switching objects on and off.
  details->_muzzleBrakes.push_back({kx::Ref<kx::SceneObject>(a), kx::Ref<kx::SceneObject>(pa), true});
  details->_muzzleBrakes.push_back({kx::Ref<kx::SceneObject>(b), kx::Ref<kx::SceneObject>(pb), false});
  a->SetActive(false);
  EXPECT_EQ(details->MuzzleFlashPoint(), pb);
  EXPECT_FALSE(details->IsSliencer());
  a->SetActive(true);
  b->SetActive(false);
  EXPECT_EQ(details->MuzzleFlashPoint(), pa);
  EXPECT_TRUE(details->IsSliencer());
  w.Rack();
  w.SetSafety(Safety::Single);
  auto* flash = w.Gun()->_muzzleParticle.Get();
  w.Gun()->ShootTheBullet(nullptr);
  EXPECT_EQ(flash->PlayCount(), 0) << "no flash through a suppressor";
  EXPECT_EQ(w.tw->System<kx::Audio>().Recorder()->CountOf("suppressed_shot"), 1u);
  EXPECT_EQ(w.Gun()->_smokeParticle->GetTransform().Position(), pa->GetTransform().Position());
  // With both devices inactive the point falls back to the default one.
  a->SetActive(false);
  EXPECT_EQ(details->MuzzleFlashPoint(), details->_defPoint.Get());
}

// NoBullet follows the magazine alone, whatever the chamber holds; NotLoaded only without it.
TEST(GunRules, LockedSafetyWithAnEmptyMagazineNamesBoth) {
  struct Case {
    const char* name;
    bool rack;
    bool emptyMagazine;
    std::vector<ShootFailReason> reasons;
  };
  const Case cases[] = {
      {"empty magazine, nothing chambered", false, true, {ShootFailReason::NoBullet, ShootFailReason::LockSafetySwitch}},
      {"empty magazine, live round chambered", true, true, {ShootFailReason::NoBullet, ShootFailReason::LockSafetySwitch}},
      {"rounds in the magazine, live round chambered", true, false, {ShootFailReason::LockSafetySwitch}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workshop w;
    std::vector<ShootFailReason> reasons;
    int finishedFalse = 0, failures = 0;
    // The counter is raised by the completion callback below, so it must already be 1 when this
    // event arrives.
    w.Gun()->ShootAttemptFailed.Add([&](Gun*, const std::vector<ShootFailReason>& r) {
      EXPECT_EQ(finishedFalse, 1) << "the completion hears the failure first";
      reasons = r;
      ++failures;
    });
    if (c.rack) w.Rack();
    if (c.emptyMagazine)
      while (w.Mag()->CurrentBullets() > 0) w.Mag()->TakeBullet();
    w.Gun()->ShootTheBullet([&](bool ok) { finishedFalse += !ok; });
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(reasons, c.reasons);
    // Racking chambers a round before the magazine is emptied, so the chamber stays ready even in
    // the second case.
    EXPECT_EQ(w.Bolt()->IsReadyToTakeBulletToShoot(), c.rack) << "a locked switch leaves the round where it is";
  }
}

TEST(Workshop, ShakeFiresOnlyAReadyGunInSimulationMode) {
  Workshop w;
  int fired = 0;
  w.Gun()->Fired.Add([&] { ++fired; });
  w.SetSafety(Safety::Single);
  // Raising the event directly skips the detection from acceleration, so these checks cover only
  // the conditions for firing.
  InputController::ShakeDetected.Raise();
  EXPECT_EQ(fired, 0) << "nothing chambered";
  w.Rack();
  w.manager->SetCurrentMode(Mode::BuildMode);
  InputController::ShakeDetected.Raise();
  EXPECT_EQ(fired, 0) << "build mode";
  w.manager->SetCurrentMode(Mode::SimulationMode);
  GameSettings::SetEnableShakeFire(false);
  InputController::ShakeDetected.Raise();
  EXPECT_EQ(fired, 0) << "setting off";
  GameSettings::SetEnableShakeFire(true);
  // Gives the controller a reading at rest first, so that the next one stands out as a sudden
  // change.
  w.tw->GetInput().SetAcceleration({0, 0, -1});
  w.Step();
  w.tw->GetInput().SetAcceleration({2.5f, 0, -1});  // a real jolt through the controller
  w.Step();
  EXPECT_EQ(fired, 1);
  w.tw->GetInput().SetAcceleration({0, 0, -1});
  ASSERT_TRUE(w.SettleGun());
  EXPECT_FALSE(w.Gun()->Trigger()->IsInTransition());
}

TEST(Workshop, SimulationSpeedAppliesInSimulationModeOnly) {
  Workshop w;
  GameSettings::SetNormalizedSimulationSpeed(0.5f);
  EXPECT_FLOAT_EQ(w.tw->GetTime().TimeScale(), 0.65f);
  // Puts the scale back by hand, so that any change made in build mode would show against 1.
  w.tw->GetTime().SetTimeScale(1.0f);
  w.manager->SetCurrentMode(Mode::BuildMode);
  GameSettings::SetNormalizedSimulationSpeed(0.2f);
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
}

TEST(Workshop, UnknownGunLeavesTheSceneUninitialised) {
  // The capture has to exist before the workshop, which logs the unknown id while it is being set
  // up.
  kx::LogCapture log;
  Workshop w("NoSuchGun");
  w.Step(5);
  ASSERT_NE(w.manager, nullptr);
  EXPECT_FALSE(w.manager->Initialized());
  EXPECT_EQ(w.manager->Gun(), nullptr);
  EXPECT_TRUE(log.Contains("unknown gun id 'NoSuchGun'"));
  // The counter is static and earlier tests in the same process may have raised it, so only a
  // lower bound holds.
  EXPECT_GE(Build::LevelManager::TotalLoadCount, 1);
}

namespace {
// Keeps the completion callback instead of calling it, so the test decides when each entry lets
// the exit go on.
struct Later : IResolve {
  std::vector<std::string>* journal;
  std::string name;
  std::function<void()> pending;
  void Resolve(std::function<void()> done) override {
    journal->push_back(name);
    pending = std::move(done);
  }
};
}  // namespace

TEST(Workshop, ExitResolvesLastInFirstOut) {
  Workshop w;
  std::vector<std::string> journal;
  Later a, b;
  a.journal = b.journal = &journal;
  a.name = "A";
  b.name = "B";
  w.manager->AddToResolveBeforeExit(&a);
  w.manager->AddToResolveBeforeExit(&b);
  // Exitted is static and outlives this test, while the handler refers to the local journal. The
  // id is kept to remove it at the end.
  auto id = Build::LevelManager::Exitted.Add([&] { journal.push_back("exitted"); });
  w.manager->Exit([&] { journal.push_back("load"); });
  // A is not asked until B has called back, so the journal stops at one entry.
  EXPECT_EQ(journal, (std::vector<std::string>{"B"}));
  b.pending();
  EXPECT_EQ(journal, (std::vector<std::string>{"B", "A"}));
  a.pending();
  EXPECT_EQ(journal, (std::vector<std::string>{"B", "A", "exitted", "load"}));
  EXPECT_THROW(w.manager->Exit(nullptr), std::invalid_argument);
  Build::LevelManager::Exitted.Remove(id);
}
