// The double-magazine rifle: both magazines fall together when one is pulled out, each lane
// keeps its own state while the gun stays in transition until both are home, the bolt and
// both barrels draw on the second magazine, and the simulator's Reload pulls both.
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/clip_player.h"
#include "engine/particles/particle_system.h"
#include "gun/models/double_magazine/american_riffle_double.h"
#include "gun/models/double_magazine/double_magazine_holder.h"
#include "gun/simulator_fixture.h"
#include "magazine_model_soak.h"

using guntest::Workshop;
using Mode_ = SafetySwitch::SafetyMode;
using State = MagazineHolder::State;

namespace {

constexpr const char* kGun = "AmericanRifleDouble";

struct Double {
  Workshop w{kGun};
  AmericanRiffleDouble* gun = dynamic_cast<AmericanRiffleDouble*>(w.Gun());
  DoubleMagazineHolder* holder = gun ? gun->DoubleMagazineHolder() : nullptr;
  AmericanRiffleDoubleBoltCarrier* bolt = gun ? dynamic_cast<AmericanRiffleDoubleBoltCarrier*>(gun->BoltCarrier()) : nullptr;
  GunAutoSimulator* sim = gun ? guntest::Simulator(w) : nullptr;

  void Rack() {
    w.Drag(bolt->_boltHandleOfHandle.Get(), {-1.3f, 0.0f}, 4);
    w.SettleGun();
  }
  void PullTrigger() {
    kx::Vec2 at = w.Drag(gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
    w.Step(2);
    w.Release(at);
    w.SettleGun();
  }
  // Both lanes at rest at their seats, both magazines full.
  bool BothHomeAndFull() {
    return holder->FirstSeated() && holder->SecondSeated() && holder->Magazine()->CurrentBullets() == holder->Magazine()->MaxBullets() &&
           holder->SecondMagazine()->CurrentBullets() == holder->SecondMagazine()->MaxBullets();
  }
};

}  // namespace

TEST(DoubleMagazineRifle, LoadsWithBothMagazinesSeatedAndTheSecondFeeding) {
  Double d;
  ASSERT_NE(d.gun, nullptr);
  ASSERT_NE(d.holder, nullptr);
  ASSERT_NE(d.bolt, nullptr);
  ASSERT_NE(dynamic_cast<DoubleAmercianRiffleAutoSimulator*>(d.sim), nullptr);
  EXPECT_TRUE(d.BothHomeAndFull());
  EXPECT_EQ(d.holder->BulletProvider(), d.holder->SecondMagazine());
  kx::ValidationReport report;
  d.holder->Validate(report);
  d.gun->Validate(report);
  d.bolt->Validate(report);
  EXPECT_TRUE(report.Errors().empty()) << (report.Errors().empty() ? "" : report.Errors().front());
  // The holder is listed once among the parts.
  auto parts = d.gun->GunParts();
  EXPECT_EQ(std::count(parts.begin(), parts.end(), static_cast<GunPart*>(d.holder)), 1);
}

// Pulling either magazine past its leave point drops both; each raises its own event once,
// the gun stays in transition until both are home, and the reload clip's end comes once.
TEST(DoubleMagazineRifle, EitherMagazinePulledOutDropsBoth) {
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "second" : "first");
    Double d;
    int left1 = 0, left2 = 0;
    d.holder->MagazineLeaved.Add([&] { ++left1; });
    d.holder->SecondMagazineLeaved.Add([&] { ++left2; });
    d.Rack();
    d.PullTrigger();
    d.PullTrigger();
    kx::SceneObject* grip = second ? d.holder->SecondTouchableGO() : d.holder->TouchableGO();
    d.gun->reloadClip = "magazine_rifle_recoil";
    kx::ClipPlayer* player = d.gun->Anim();
    ASSERT_NE(player, nullptr);
    d.w.Drag(grip, {0.0f, -1.3f}, 6);
    EXPECT_NE(d.holder->CurrentState(), State::None);
    EXPECT_NE(d.holder->SecondCurrentState(), State::None);
    int clipPlays = 0;
    bool playing = player->IsPlaying(), sawOneHome = false;
    ASSERT_TRUE(d.w.StepUntil(
        [&] {
          if (player->IsPlaying() && !playing) ++clipPlays;
          playing = player->IsPlaying();
          if ((d.holder->CurrentState() == State::None) != (d.holder->SecondCurrentState() == State::None)) {
            sawOneHome = true;
            EXPECT_TRUE(d.gun->IsInTransition());
            EXPECT_TRUE(d.gun->Reloading());
          }
          return !d.gun->IsInTransition() && !d.gun->Reloading();
        },
        600));
    EXPECT_EQ(clipPlays, 1);  // once for the linked drop
    EXPECT_EQ(left1, 1);
    EXPECT_EQ(left2, 1);
    EXPECT_TRUE(d.BothHomeAndFull());
    EXPECT_FALSE(d.gun->Reloading());
    EXPECT_TRUE(d.holder->EnableInteraction());
    (void)sawOneHome;  // the two paths may also end in one frame
  }
}

// A magazine in the hand or under way is not seated; only the lane at rest at its seat is.
TEST(DoubleMagazineRifle, SeatedMeansAtRestAtItsSeat) {
  Double d;
  EXPECT_TRUE(d.holder->SecondSeated());
  kx::Vec2 at = d.w.Drag(d.holder->SecondTouchableGO(), {0.0f, -0.3f}, 2, false);
  ASSERT_EQ(d.holder->SecondCurrentState(), State::Interaction);
  EXPECT_FALSE(d.holder->SecondSeated());
  EXPECT_TRUE(d.holder->FirstSeated());
  d.w.Release(at);
  EXPECT_FALSE(d.holder->SecondSeated());  // springing back
  ASSERT_TRUE(d.w.SettleGun(600));
  EXPECT_TRUE(d.BothHomeAndFull());
}

// With the second magazine empty, a pull fires the first barrel alone; with rounds in it, one
// pull takes one for the second barrel and the bolt's chambering another.
TEST(DoubleMagazineRifle, SecondBarrelFiresOnlyFromTheSecondMagazine) {
  struct Case {
    int secondRounds;
    int afterShot;
    bool secondBarrel;
  } cases[] = {{0, 0, false}, {10, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondRounds);
    Double d;
    d.Rack();
    ASSERT_EQ(std::string(d.bolt->ChamberState()), "live");
    Magazine* second = d.holder->SecondMagazine();
    while (second->CurrentBullets() > c.secondRounds) second->TakeBullet();
    const int first = d.holder->Magazine()->CurrentBullets();
    guntest::ShotLog log(d.gun);
    d.w.SetSafety(Mode_::Single);
    const int flashes = d.gun->_muzzleParticle2->PlayCount();
    d.PullTrigger();
    EXPECT_EQ(log.fired, 1);
    EXPECT_EQ(second->CurrentBullets(), c.afterShot);
    EXPECT_EQ(d.holder->Magazine()->CurrentBullets(), first);  // never drawn from
    EXPECT_EQ(d.gun->_muzzleParticle2->PlayCount() - flashes, c.secondBarrel ? 1 : 0);
  }
}

TEST(DoubleMagazineRifle, SimulatorReloadPullsBothMagazines) {
  Double d;
  d.Rack();
  d.PullTrigger();
  int left1 = 0, left2 = 0;
  d.holder->MagazineLeaved.Add([&] { ++left1; });
  d.holder->SecondMagazineLeaved.Add([&] { ++left2; });
  ASSERT_TRUE(d.sim->CanReload());
  d.sim->Reload();
  ASSERT_TRUE(guntest::Settle(d.w, 800));
  EXPECT_EQ(left1, 1);
  EXPECT_EQ(left2, 1);
  EXPECT_TRUE(d.BothHomeAndFull());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(d.w));
  EXPECT_TRUE(d.holder->UsePrimaryInteractionProvider());
}

TEST(DoubleMagazineRifle, DeactivationMidDropFinishesBothLanes) {
  Double d;
  d.w.Drag(d.holder->TouchableGO(), {0.0f, -1.3f}, 6);
  d.w.Step(5);
  ASSERT_TRUE(d.gun->IsInTransition());
  d.gun->Owner().SetActive(false);
  d.gun->Owner().SetActive(true);
  d.w.Step(2);
  EXPECT_FALSE(d.gun->IsInTransition());
  EXPECT_EQ(d.holder->CurrentState(), State::None);
  EXPECT_EQ(d.holder->SecondCurrentState(), State::None);
  EXPECT_TRUE(d.holder->EnableInteraction());
}

TEST(DoubleMagazineRifle, ValidatorRejectsOverlappingTouchAreas) {
  Double d;
  d.holder->_secondTouchableGO = d.holder->touchableGO;
  kx::ValidationReport report;
  d.holder->Validate(report);
  EXPECT_FALSE(report.Errors().empty());
}

namespace {
std::vector<kx::SceneObject*> DoubleTargets(Workshop& w) {
  auto* gun = dynamic_cast<AmericanRiffleDouble*>(w.Gun());
  auto* bolt = dynamic_cast<AmericanRiffleBoltCarrier*>(gun->BoltCarrier());
  return {bolt->_boltHandleOfHandle.Get(), gun->BulletGate()->_touchableGO.Get(), gun->DoubleMagazineHolder()->SecondTouchableGO()};
}
}  // namespace

TEST(DoubleMagazineRifle, SoakEndsAtRestWithThePlayersProvider) { guntest::SoakMagazineGun(kGun, 3000, 51, DoubleTargets); }

TEST(DoubleMagazineRifle, DISABLED_SoakHundredThousandFrames) { guntest::SoakMagazineGun(kGun, 100000, 52, DoubleTargets); }
