// The dust-cover rifle: the gate taps open and shut and opens on the first bolt movement, the
// T-handle draws the bolt and holds it only as far as it is held, and a whole cycle by touches
// and by the simulator ends alike.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "gun/models/double_magazine/american_riffle.h"
#include "gun/simulator_fixture.h"
#include "magazine_model_soak.h"

using guntest::Workshop;
using Mode_ = SafetySwitch::SafetyMode;

namespace {

constexpr const char* kGun = "AmericanRifle";

// Members initialise in declaration order, so w has to stay first and gun has to come before bolt,
// gate and sim. If the cast to AmericanRiffle fails, the other three become null instead of being
// read through a null gun. Only the load test asserts these pointers; the other tests use them
// unchecked.
struct Ar {
  Workshop w{kGun};
  AmericanRiffle* gun = dynamic_cast<AmericanRiffle*>(w.Gun());
  AmericanRiffleBoltCarrier* bolt = gun ? dynamic_cast<AmericanRiffleBoltCarrier*>(gun->BoltCarrier()) : nullptr;
  AmericanRiffleBulletGate* gate = gun ? gun->BulletGate() : nullptr;
  GunAutoSimulator* sim = gun ? guntest::Simulator(w) : nullptr;

  // The count runs over the whole recording, so tests take a baseline first and compare against
  // it.
  std::size_t Snaps() { return w.tw->System<kx::Audio>().Recorder()->CountOf("dust_cover_snap"); }
  kx::SceneObject* THandle() { return bolt->_boltHandleOfHandle.Get(); }
  // A positive back becomes a drag towards negative x. With release false the finger stays down,
  // and the caller must pass the returned position to Release later.
  kx::Vec2 Pull(float back, bool release) { return w.Drag(THandle(), {-back, 0.0f}, 4, release); }
  // Settles after letting go, so callers read the chamber and bolt at rest and not halfway home.
  void Rack() {
    Pull(1.3f, true);
    w.SettleGun();
  }
  // hold is the number of frames the trigger stays drawn before release: 2 for a short pull, while
  // the touch cycle passes 10 for a burst and 400 to empty the magazine.
  void PullTrigger(int hold = 2) {
    kx::Vec2 at = w.Drag(gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
    w.Step(hold);
    w.Release(at);
    w.SettleGun();
  }
};

}  // namespace

TEST(AmericanRifle, LoadsWithTheGateUnsetAndTheTHandleHome) {
  Ar a;
  ASSERT_NE(a.gun, nullptr);
  ASSERT_NE(a.bolt, nullptr);
  ASSERT_NE(a.gate, nullptr);
  ASSERT_NE(dynamic_cast<AmericanRiffleAutoSimulator*>(a.sim), nullptr);
  EXPECT_FALSE(a.gate->Open());
  EXPECT_FALSE(a.gate->IsSet());
  EXPECT_FLOAT_EQ(a.bolt->HandleOfHandleNormalized(), 0.0f);
  EXPECT_EQ(a.gun->GetGunShootType(), GunShootType::None);
  kx::ValidationReport report;
  a.gate->Validate(report);
  a.bolt->Validate(report);
  a.gun->Validate(report);
  EXPECT_TRUE(report.Errors().empty());
}

// Each tap turns the gate over, with one animator trigger (and one snap) per change.
TEST(AmericanRifle, GateTapsToggleItWithOneTriggerEach) {
  Ar a;
  kx::Animator* anim = a.gate->_GateAnimator.Get();
  // The third step matters: it shows that a gate closed by hand can be opened again.
  const struct {
    bool open;
    const char* state;
  } steps[] = {{true, "Open"}, {false, "Closed"}, {true, "Open"}};
  std::size_t snaps = a.Snaps();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.state);
    a.w.Tap(a.gate->_touchableGO.Get());
    a.w.Step();
    EXPECT_EQ(a.gate->Open(), s.open);
    EXPECT_EQ(anim->CurrentStateName(), s.state);
    // The expected count rises by one per tap, so closing has to snap just as opening does.
    EXPECT_EQ(a.Snaps(), ++snaps);
  }
  // Writing the value it has changes nothing.
  a.gate->SetOpen(true);
  EXPECT_EQ(a.Snaps(), snaps);
}

TEST(AmericanRifle, FirstBoltMovementOpensTheGateOnceOnly) {
  Ar a;
  std::size_t snaps = a.Snaps();
  a.Rack();
  EXPECT_TRUE(a.gate->Open());
  EXPECT_EQ(a.Snaps(), snaps + 1);
  a.PullTrigger();
  a.Rack();
  EXPECT_TRUE(a.gate->Open());
  EXPECT_EQ(a.Snaps(), snaps + 1);
}

TEST(AmericanRifle, WithoutAGateRackingAndFiringWork) {
  Ar a;
  // Clears only the gun's own reference. a.gate still points at the gate object, which lets the
  // last check show that nothing touched it.
  a.gun->_bulletGate.Reset();
  guntest::ShotLog log(a.gun);
  a.Rack();
  EXPECT_EQ(std::string(a.bolt->ChamberState()), "live");
  a.w.SetSafety(Mode_::Single);
  a.PullTrigger();
  EXPECT_EQ(log.fired, 1);
  EXPECT_FALSE(a.gate->IsSet());
}

// The bolt follows the held T-handle; let go it springs home and takes the T-handle with it.
TEST(AmericanRifle, BoltFollowsTheHeldTHandleAndReturnsWhenLetGo) {
  Ar a;
  // Half the handle's travel converted to screen pixels, so the drag below should read 0.5 on both
  // the T-handle and the bolt.
  const float pixels = a.w.PixelsOf({a.bolt->handleMoveDelta._deltaPos * 0.5f, 0.0f}).x;
  kx::Vec2 at = a.w.ScreenOf(a.THandle());
  a.w.tw->GetInput().PressFinger(0, at);
  a.w.Step();
  at.x -= pixels;
  a.w.tw->GetInput().MoveFinger(0, at);
  a.w.Step(2);
  EXPECT_NEAR(a.bolt->HandleOfHandleNormalized(), 0.5f, 1e-3f);
  EXPECT_NEAR(a.bolt->Normalized(), 0.5f, 1e-3f);
  // Sampled before the release because Release itself runs one frame; the drop after it should be
  // one frame's worth, ReturnHandleSpeed times kDt.
  const float before = a.bolt->Normalized();
  a.w.Release(at);  // and one frame
  EXPECT_NEAR(before - a.bolt->Normalized(), a.bolt->ReturnHandleSpeed() * guntest::kDt, 1e-3f);
  EXPECT_LE(a.bolt->HandleOfHandleNormalized(), a.bolt->Normalized() + 1e-6f);
  ASSERT_TRUE(a.w.SettleGun());
  EXPECT_FLOAT_EQ(a.bolt->Normalized(), 0.0f);
  EXPECT_FLOAT_EQ(a.bolt->HandleOfHandleNormalized(), 0.0f);
  EXPECT_FALSE(a.bolt->IsInTransition());
}

// Dragged far past its stop, the T-handle stays on its travel and the bolt within its own.
TEST(AmericanRifle, THandleIsClampedToItsTravel) {
  Ar a;
  kx::Vec2 at = a.Pull(4.0f, false);
  EXPECT_FLOAT_EQ(a.bolt->HandleOfHandleNormalized(), a.bolt->MaxNormalized());
  EXPECT_FLOAT_EQ(a.bolt->Normalized(), a.bolt->MaxNormalized());
  // Still the same held finger, now 6 units forward after 4 back, which is about 2 past where it
  // started. This tries the lower end of the travel.
  a.w.tw->GetInput().MoveFinger(0, at + a.w.PixelsOf({6.0f, 0.0f}));
  a.w.Step();
  EXPECT_GE(a.bolt->HandleOfHandleNormalized(), 0.0f);
  a.w.Release(at);
  ASSERT_TRUE(a.w.SettleGun());
  EXPECT_EQ(std::string(a.bolt->ChamberState()), "live");
}

// A finger on the T-handle during the automatic cycle does not move the bolt.
TEST(AmericanRifle, THandleTakenDuringTheCycleWaitsForIt) {
  Ar a;
  a.Rack();
  a.w.SetSafety(Mode_::Single);
  kx::Vec2 t = a.w.Drag(a.gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  // Guards the premise: if the cycle had already finished here, the rest would pass without
  // testing a grab during it.
  ASSERT_TRUE(a.bolt->IsInTransition());
  kx::Vec2 at = a.w.ScreenOf(a.THandle());
  // The trigger and the T-handle are both worked with finger 0, so it must be lifted, and a frame
  // run, before it can press again.
  a.w.tw->GetInput().ReleaseFinger(0, t);
  a.w.Step();
  a.w.tw->GetInput().PressFinger(0, at);
  a.w.Step();
  a.w.tw->GetInput().MoveFinger(0, at + a.w.PixelsOf({0.8f, 0.0f}));
  a.w.Step();
  a.w.Release(at);
  ASSERT_TRUE(a.w.SettleGun());
  EXPECT_EQ(std::string(a.bolt->ChamberState()), "live");
  EXPECT_FLOAT_EQ(a.bolt->Normalized(), 0.0f);
}

TEST(AmericanRifle, SimulatorLoadDrawsTheTHandleAndGivesTheTouchBack) {
  Ar a;
  a.w.SetSafety(Mode_::Single);
  float reached = 0.0f;
  // Keeps the peak of the draw, since the handle's position can no longer show how far it went
  // once the gun has settled.
  a.bolt->HandleMoved.Add([&](float n) { reached = std::max(reached, n); });
  ASSERT_TRUE(a.sim->CanLoad());
  a.sim->Load();
  ASSERT_TRUE(guntest::Settle(a.w));
  EXPECT_GT(reached, 0.99f);
  EXPECT_TRUE(a.bolt->LockedBullet);
  EXPECT_TRUE(a.bolt->Loaded());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(a.w));
}

namespace {

// Returns a value, so it can use only EXPECT checks; gtest's ASSERT macros need a void function.
// The shot total comes from the first magazine alone, as the last rack chambers a round without
// firing it.
guntest::GunState CycleByTouch(int& shots) {
  Ar a;
  guntest::ShotLog log(a.gun);
  a.w.SetSafety(Mode_::Continues);
  a.Rack();
  a.PullTrigger(10);
  EXPECT_GT(log.fired, 1);
  a.w.SetSafety(Mode_::Single);
  a.PullTrigger();
  a.w.SetSafety(Mode_::Continues);
  // A hold long enough to run the magazine dry, which the locked bolt then confirms.
  a.PullTrigger(400);
  EXPECT_TRUE(a.bolt->ReturnHandleLocked);
  a.w.Drag(a.w.Holder()->TouchableGO(), {0.0f, -1.3f}, 6);
  // Allows up to 600 as the magazine change has to finish before the bolt is racked again.
  EXPECT_TRUE(a.w.SettleGun(600));
  a.Rack();
  shots = log.fired;
  return guntest::StateOf(a.w);
}

guntest::GunState CycleBySimulator(int& shots) {
  Ar a;
  guntest::ShotLog log(a.gun);
  // Stops after three switches, at most 36 frames, so a mode that is never reached cannot hang the
  // test.
  auto switchTo = [&](Mode_ mode) {
    for (int i = 0; i < 3 && a.w.Selector()->CurrentSafetyMode() != mode; ++i) {
      a.sim->Switch();
      a.w.Step(12);
    }
  };
  switchTo(Mode_::Continues);
  a.sim->Load();
  EXPECT_TRUE(guntest::Settle(a.w));
  a.sim->TriggerStart();
  // The burst need not match the touch version's length: both runs go on to empty the magazine, so
  // a longer burst only leaves fewer rounds for the final one.
  a.w.Step(12);
  a.sim->TriggerEnd();
  EXPECT_TRUE(guntest::Settle(a.w));
  switchTo(Mode_::Single);
  a.sim->FireOnce();
  EXPECT_TRUE(guntest::Settle(a.w));
  switchTo(Mode_::Continues);
  a.sim->TriggerStart();
  // Waits for the bolt to lock open instead of counting frames; the trigger is let go afterwards
  // even if the limit runs out.
  a.w.StepUntil([&] { return a.bolt->ReturnHandleLocked; }, 600);
  a.sim->TriggerEnd();
  EXPECT_TRUE(guntest::Settle(a.w));
  a.sim->Reload();
  EXPECT_TRUE(guntest::Settle(a.w, 600));
  a.sim->Load();
  EXPECT_TRUE(guntest::Settle(a.w));
  shots = log.fired;
  return guntest::StateOf(a.w);
}

}  // namespace

// Each cycle builds its own Ar, so the two runs share no gun state and can be compared directly.
TEST(AmericanRifle, WholeCycleByTouchAndBySimulatorEndsAlike) {
  int touchShots = 0, simShots = 0;
  guntest::GunState byTouch = CycleByTouch(touchShots);
  guntest::GunState bySim = CycleBySimulator(simShots);
  EXPECT_EQ(byTouch, bySim) << byTouch.Text() << "\n" << bySim.Text();
  EXPECT_EQ(byTouch.chamber, "live");
  EXPECT_TRUE(byTouch.playerProvider);
  EXPECT_EQ(touchShots, 30);
  EXPECT_EQ(simShots, 30);
}

namespace {
// Adds the T-handle and the gate, the touchable parts particular to this rifle, to the soak.
std::vector<kx::SceneObject*> RifleTargets(Workshop& w) {
  auto* gun = dynamic_cast<AmericanRiffle*>(w.Gun());
  auto* bolt = dynamic_cast<AmericanRiffleBoltCarrier*>(gun->BoltCarrier());
  return {bolt->_boltHandleOfHandle.Get(), gun->BulletGate()->_touchableGO.Get()};
}
}  // namespace

TEST(AmericanRifle, SoakEndsAtRestWithThePlayersProvider) { guntest::SoakMagazineGun(kGun, 3000, 41, RifleTargets); }

// The DISABLED_ prefix makes gtest compile this but skip it unless disabled tests are asked for.
TEST(AmericanRifle, DISABLED_SoakHundredThousandFrames) { guntest::SoakMagazineGun(kGun, 100000, 42, RifleTargets); }
