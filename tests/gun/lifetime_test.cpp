// Parts and the workshop controller outliving, or being outlived by, what they point at.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/interfaces.h"
#include "engine/core/log.h"
#include "storage/game_settings.h"
#include "workshop_fixture.h"

using guntest::Workshop;

TEST(TriggerLifetime, LeavingTheWorkshopWithTheTriggerHeldRestoresTheTimeScale) {
  Workshop w;
  GameSettings::SetNormalizedSimulationSpeed(0.5f);
  w.tw->GetTime().SetTimeScale(1.0f);
  Trigger* t = w.GetTrigger();
  w.Drag(t->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  ASSERT_TRUE(t->IsInInteraction());
  ASSERT_FLOAT_EQ(w.tw->GetTime().TimeScale(), 0.65f);
  w.tw->LoadScene("Sandbox");
  w.Step();
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f) << "the next scene runs at normal speed";
}

namespace {
// A panel that holds the exit until it is told to let go.
class HoldingPanel : public kx::Component, public IResolve {
  KX_COMPONENT(HoldingPanel)

 public:
  int resolved = 0;
  std::function<void()> pending;
  void Resolve(std::function<void()> done) override {
    ++resolved;
    pending = std::move(done);
  }
};
}  // namespace

TEST(ExitChainLifetime, DestroyedEntriesAreSkippedAndADestroyedControllerLoadsNothing) {
  Workshop w;
  kx::SceneObject* ui = w.tw->CreateObject("Panels");
  auto* kept = ui->AddComponent<HoldingPanel>();
  auto* gone = w.tw->CreateObject("Closed")->AddComponent<HoldingPanel>();
  w.manager->AddToResolveBeforeExit(kept);
  w.manager->AddToResolveBeforeExit(gone);
  w.tw->DestroyImmediate(&gone->Owner());
  int loads = 0;
  w.manager->Exit([&] { ++loads; });
  ASSERT_EQ(kept->resolved, 1) << "the destroyed panel is passed over";
  ASSERT_TRUE(kept->pending);
  // The controller goes away while the panel still settles; its late answer loads nothing.
  w.tw->DestroyImmediate(&w.manager->Owner());
  kx::LogCapture log;
  kept->pending();
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(log.Contains("destroyed before its exit chain finished"));
}

TEST(MagazineSwap, AnEmptiedMagazineSwappedBackInShowsItsTopRound) {
  Workshop w;
  Magazine* mag = w.Mag();
  kx::SceneObject* top = mag->DummyBullet();
  ASSERT_NE(top, nullptr);
  while (mag->CurrentBullets() > 0) mag->TakeBullet();
  ASSERT_FALSE(top->ActiveSelf());
  mag->Owner().SetActive(false);
  mag->Owner().SetActive(true);
  EXPECT_EQ(mag->CurrentBullets(), 30);
  EXPECT_TRUE(top->ActiveSelf()) << "a full magazine shows its top round";
}

// A carrier that keeps a live round on racking still feeds after throwing out a spent case,
// even when the bolt reaches its end stop in the very frame it passes the exit point.
TEST(BoltFeed, ACaseThrownAtTheEndStopIsFollowedByTheNextRound) {
  Workshop w;
  SimpleBoltCarrier* bolt = w.Bolt();
  bolt->ejectBulletOnLoadIfLoaded = false;
  w.Rack();
  ASSERT_TRUE(bolt->Loaded());
  bolt->SpeedFactor = 2.0f;  // 0.625 of the travel per frame: 0.625, then the end stop
  ASSERT_NE(bolt->TakeBulletToShoot(), nullptr);
  ASSERT_TRUE(w.SettleGun());
  EXPECT_TRUE(bolt->Loaded()) << "the next round is chambered";
  EXPECT_TRUE(bolt->IsReadyToTakeBulletToShoot());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 28);
}

// Travel described by two points that coincide would divide every drag by zero.
TEST(AuthoringChecks, TravelBetweenCoincidingPointsIsRejected) {
  Workshop w;
  kx::SceneObject* point = w.tw->CreateObject("Point");
  auto hasNoExtentError = [](kx::Component& c) {
    kx::ValidationReport report;
    c.Validate(report);
    for (const auto& e : report.Errors())
      if (e.find("has no extent") != std::string::npos) return true;
    return false;
  };
  Trigger* t = w.GetTrigger();
  ASSERT_FALSE(hasNoExtentError(*t));
  t->_handleTransformDelta._usePoints = true;
  t->_handleTransformDelta._minPoint.Reset(point);
  t->_handleTransformDelta._maxPoint.Reset(point);
  EXPECT_TRUE(hasNoExtentError(*t));
  SimpleBoltCarrier* bolt = w.Bolt();
  ASSERT_FALSE(hasNoExtentError(*bolt));
  bolt->handleMoveDelta._usePoints = true;
  bolt->handleMoveDelta._minPoint.Reset(point);
  bolt->handleMoveDelta._maxPoint.Reset(point);
  EXPECT_TRUE(hasNoExtentError(*bolt));
}

// The automatic cycle after a shot owns the bolt: a finger that lands on the handle meanwhile
// neither drives it nor has it sprung home while it still holds on.
TEST(BoltFeed, AFingerOnTheHandleDuringTheAutomaticCycleDoesNotFightIt) {
  Workshop w;
  SimpleBoltCarrier* bolt = w.Bolt();
  w.Rack();
  ASSERT_TRUE(bolt->Loaded());
  ASSERT_NE(bolt->TakeBulletToShoot(), nullptr);
  ASSERT_LT(bolt->Normalized(), bolt->MaxNormalized());
  kx::Vec2 at = w.ScreenOf(bolt->handle.Get());
  w.tw->GetInput().PressFinger(0, at);
  w.Step();
  ASSERT_TRUE(bolt->IsInInteraction());
  w.tw->GetInput().MoveFinger(0, at + w.PixelsOf({0.6f, 0.0f}));  // pushes the handle forward
  w.Step();
  ASSERT_TRUE(w.StepUntil([&] { return bolt->Normalized() == bolt->MaxNormalized(); }, 20)) << "the cycle runs to the back";
  w.Step(10);
  EXPECT_EQ(bolt->Normalized(), bolt->MaxNormalized()) << "held at the back while the finger stays";
  w.Release(at + w.PixelsOf({0.6f, 0.0f}));
  ASSERT_TRUE(w.SettleGun());
  EXPECT_TRUE(bolt->Loaded());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 28);
}

TEST(BoltFeed, AGunHiddenMidCycleSettlesOnceShownAgain) {
  Workshop w;
  SimpleBoltCarrier* bolt = w.Bolt();
  w.Rack();
  ASSERT_NE(bolt->TakeBulletToShoot(), nullptr);
  ASSERT_TRUE(bolt->IsInTransition());
  w.Gun()->Owner().SetActive(false);
  w.Step(3);
  w.Gun()->Owner().SetActive(true);
  EXPECT_TRUE(w.SettleGun()) << "the bolt is not left locked in its cycle";
  EXPECT_EQ(bolt->Normalized(), 0.0f);
}

TEST(TriggerLifetime, AGunHiddenDuringTheSpringBackComesBackAtRest) {
  Workshop w;
  Trigger* t = w.GetTrigger();
  kx::Vec2 at = w.Drag(t->_handle.Get(), {-0.5f, 0.0f}, 1, false);
  w.Release(at);
  ASSERT_TRUE(t->IsInTransition());
  ASSERT_GT(t->Normalized(), 0.0f);
  w.Gun()->Owner().SetActive(false);
  w.Step(3);
  w.Gun()->Owner().SetActive(true);
  EXPECT_TRUE(w.SettleGun());
  EXPECT_EQ(t->Normalized(), 0.0f);
  EXPECT_FALSE(t->IsActivated());
}

TEST(MagazineSwap, AGunHiddenWhileItsMagazineIsOutComesBackLoaded) {
  Workshop w;
  MagazineHolder* holder = w.Holder();
  w.Drag(holder->TouchableGO(), {0.0f, -1.2f}, 4, false);
  w.Release(w.ScreenOf(holder->TouchableGO()));
  ASSERT_EQ(holder->CurrentState(), MagazineHolder::State::AutoMoving);
  w.Step(3);
  w.Gun()->Owner().SetActive(false);
  w.Step(3);
  w.Gun()->Owner().SetActive(true);
  EXPECT_TRUE(w.SettleGun());
  EXPECT_EQ(holder->CurrentState(), MagazineHolder::State::None);
  EXPECT_EQ(w.Mag()->Owner().Parent(), holder->magazineHandle.Get());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
  EXPECT_FALSE(w.Gun()->Reloading());
  EXPECT_TRUE(holder->EnableInteraction());
}

TEST(GunLifetime, ADestroyedDisabledPartDropsOutOfTheList) {
  Workshop w;
  Gun* gun = w.Gun();
  kx::SceneObject* extra = w.tw->CreateObject("Lever", &gun->Owner());
  auto* lever = extra->AddComponent<SimpleTapIntractableGunPart>();
  IIntractableGunPart* part = lever;
  gun->AddDisableParts({part});
  ASSERT_TRUE(gun->IsDisabledPart(part));
  w.tw->DestroyImmediate(extra);
  EXPECT_FALSE(gun->IsDisabledPart(part)) << "a part made later at the same address is not taken for it";
  gun->RemoveDisableParts({w.Holder()});  // nothing listed, nothing changes
  EXPECT_TRUE(w.Holder()->EnableInteraction());
}
