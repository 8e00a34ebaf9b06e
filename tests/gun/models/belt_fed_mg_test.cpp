// The belt-fed machine gun: the feed cover swings open past its activation point, a tap on the
// belt brings a fresh one in and clears the spent links, the charging handle takes the bolt
// only when it meets it, and a whole cycle by touches and by the simulator ends alike.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "gun/bullet.h"
#include "gun/models/belt_fed/belt_chain.h"
#include "gun/models/belt_fed/bullet_belt.h"
#include "gun/models/belt_fed/m249_bullet_provider_holder.h"
#include "gun/models/belt_fed/m249_gun.h"
#include "gun/models/belt_fed/m249_gun_auto_simulator.h"
#include "long_gun_fixture.h"

using guntest::SettleAny;
using guntest::ShotLog;
using guntest::Workshop;

namespace {

constexpr const char* kGun = "BeltFedMG";

struct Mg {
  Workshop w{kGun};
  M249Gun* gun = dynamic_cast<M249Gun*>(w.manager->Gun());
  M249BulletProviderHolder* cover = gun ? gun->M249BulletProviderHolder() : nullptr;
  BulletBelt* belt = cover ? cover->Belt() : nullptr;
  M249BoltCarrier* bolt = gun ? dynamic_cast<M249BoltCarrier*>(gun->BoltCarrier()) : nullptr;
  M249GunAutoSimulator* sim = gun ? gun->Owner().GetComponent<M249GunAutoSimulator>() : nullptr;

  kx::HeadlessAudioBackend* Audio() { return w.tw->System<kx::Audio>().Recorder(); }
  std::size_t Played(const char* clip) { return Audio()->CountOf(clip); }

  // Turns the cover about its hinge with a finger on it, then lets go.
  void TurnCover(kx::Vec2 move) { w.Drag(cover->_handle.Get(), move, 6); }
  void OpenCover() {
    TurnCover({0.6f, 2.2f});
    ASSERT_TRUE(w.StepUntil([&] { return cover->LastOrCurrentOpen() && !cover->IsInTransition(); }, 120));
  }
  void CloseCover() {
    TurnCover({-1.6f, -1.1f});
    ASSERT_TRUE(w.StepUntil([&] { return !cover->LastOrCurrentOpen() && !cover->IsInTransition(); }, 120));
  }
  void TapBelt() { w.Tap(&belt->Owner()); }
  // Handle back to its stop and home again by the finger.
  void Rack() {
    w.Drag(bolt->handle.Get(), {-1.4f, 0.0f}, 4);
    w.Drag(bolt->handle.Get(), {1.4f, 0.0f}, 4);
    SettleAny(w);
  }
  void HoldTrigger(int frames) {
    kx::Vec2 at = w.Drag(gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
    w.Step(frames);
    w.Release(at);
    SettleAny(w);
  }
  // Moves the cover as a held finger would: held, placed, released.
  void ReleaseCoverAt(float n) {
    cover->SetLockTransition(true);
    cover->SetHandleNormalized(n);
    cover->SetLockTransition(false);
  }
  int LinksShown() {
    int shown = 0;
    for (const auto& l : belt->Links())
      if (Bullet* b = l.Get())
        for (auto* r : b->Owner().GetComponentsInChildren<kx::MeshRenderer>(true)) shown += r->Enabled() ? 1 : 0;
    return shown;
  }
  int ActiveRounds() {
    int active = 0;
    for (const auto& r : belt->Bullets())
      if (Bullet* b = r.Get()) active += b->Owner().ActiveSelf() ? 1 : 0;
    return active;
  }
  BeltChain* Chain() { return belt->Content() ? belt->Content()->Owner().GetComponent<BeltChain>() : nullptr; }

  struct State {
    int rounds;
    std::string chamber;
    float bolt, handle, cover;
    bool open, reloading, transition, player;
    bool operator==(const State& o) const {
      return rounds == o.rounds && chamber == o.chamber && std::fabs(bolt - o.bolt) < 1e-4f && std::fabs(handle - o.handle) < 1e-4f &&
             std::fabs(cover - o.cover) < 1e-4f && open == o.open && reloading == o.reloading && transition == o.transition && player == o.player;
    }
    std::string Text() const {
      return "rounds " + std::to_string(rounds) + ", chamber " + chamber + ", bolt " + std::to_string(bolt) + ", handle " + std::to_string(handle) +
             ", cover " + std::to_string(cover) + ", open " + std::to_string(open) + ", reloading " + std::to_string(reloading) + ", transition " +
             std::to_string(transition) + ", player " + std::to_string(player);
    }
  };
  State Now() {
    return {belt->CurrentBullets(), bolt->ChamberState(), bolt->Normalized(), bolt->HandleNormalized(), cover->HandleNormalized(),
            cover->LastOrCurrentOpen(), gun->Reloading(), gun->IsInTransition(), guntest::PlayerProviderOnAll(gun)};
  }
};

}  // namespace

TEST(BeltFedMG, LoadsWithAFullBeltHangingInOrderAndNoLinksShowing) {
  Mg m;
  ASSERT_NE(m.gun, nullptr);
  ASSERT_NE(m.cover, nullptr);
  ASSERT_NE(m.belt, nullptr);
  ASSERT_NE(m.bolt, nullptr);
  ASSERT_NE(m.sim, nullptr);
  EXPECT_EQ(m.gun->GetGunShootType(), GunShootType::Continues);
  EXPECT_EQ(m.belt->CurrentBullets(), 100);
  EXPECT_EQ(m.ActiveRounds(), 100);
  EXPECT_EQ(m.LinksShown(), 0);
  ASSERT_NE(m.Chain(), nullptr);
  EXPECT_TRUE(m.Chain()->HeightsStrictlyFalling());
  EXPECT_FALSE(m.sim->CanFire());
  EXPECT_TRUE(m.sim->CanLoad());
  EXPECT_TRUE(m.sim->CanReload());
}

// Each shot hides the lowest remaining round and shows the matching link; the belt keeps its
// order while the gun recoils.
TEST(BeltFedMG, ShotsHideTheLowestRoundsAndShowTheirLinks) {
  Mg m;
  m.Rack();
  ASSERT_EQ(std::string(m.bolt->ChamberState()), "live");
  ASSERT_EQ(m.belt->CurrentBullets(), 99);
  ShotLog log(m.gun);
  kx::Vec2 at = m.w.Drag(m.gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  ASSERT_TRUE(m.w.StepUntil([&] { return log.fired >= 3; }, 200));
  m.w.Release(at);
  SettleAny(m.w);
  const int n = m.belt->CurrentBullets();
  const int taken = 100 - n;
  EXPECT_EQ(taken, log.fired + 1);  // one more sits in the chamber
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    bool gone = i >= n;
    EXPECT_EQ(m.belt->Bullets()[static_cast<std::size_t>(i)]->Owner().ActiveSelf(), !gone);
    auto* r = m.belt->Links()[static_cast<std::size_t>(i)]->Owner().GetComponent<kx::MeshRenderer>();
    EXPECT_EQ(r->Enabled(), gone);
  }
  EXPECT_TRUE(m.Chain()->HeightsStrictlyFalling());
}

// How far the cover was moved from rest when let go decides whether it swings on.
TEST(BeltFedMG, CoverReleasedPastTheActivationPointSwingsOnOtherwiseReturns) {
  struct Case {
    float from, at;
    bool open;
    const char* sound;
  } cases[] = {{0.0f, 0.31f, true, "feed_cover_open"},
               {0.0f, 0.29f, false, "feed_cover_close"},
               {1.0f, 0.69f, false, "feed_cover_open"},
               {1.0f, 0.71f, true, "feed_cover_close"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.at));
    Mg m;
    if (c.from > 0.0f) {
      m.ReleaseCoverAt(1.0f);
      m.w.Step(2);
      ASSERT_TRUE(m.cover->LastOrCurrentOpen());
    }
    m.Audio()->ClearRecords();
    m.ReleaseCoverAt(c.at);
    EXPECT_EQ(m.cover->CurrentTargetOpen(), c.open);
    EXPECT_TRUE(m.cover->IsInTransition());
    // A swing on takes (1 - 0.3) / 3 s; the way back 0.3 / 3 s.
    ASSERT_TRUE(m.w.StepUntil([&] { return !m.cover->IsInTransition(); }, 40));
    EXPECT_FLOAT_EQ(m.cover->HandleNormalized(), c.open ? 1.0f : 0.0f);
    EXPECT_EQ(m.cover->LastOrCurrentOpen(), c.open);
    EXPECT_EQ(m.Played(c.sound), 1u);
    EXPECT_EQ(m.gun->IsDisabledPart(m.bolt), c.open);
    EXPECT_EQ(m.gun->IsDisabledPart(m.gun->Trigger()), c.open);
    EXPECT_EQ(m.gun->Reloading(), c.open);
  }
}

// Open by a finger's turn, tap the belt: a fresh belt and no spent links about 2.8 s later.
TEST(BeltFedMG, BeltTapWithTheCoverOpenChangesTheBeltAndClearsTheLinks) {
  Mg m;
  m.Rack();
  m.HoldTrigger(6);
  ASSERT_LT(m.belt->CurrentBullets(), 99);
  ASSERT_GT(m.LinksShown(), 0);
  ASSERT_NO_FATAL_FAILURE(m.OpenCover());
  EXPECT_FLOAT_EQ(m.cover->HandleNormalized(), 1.0f);
  EXPECT_TRUE(m.gun->Reloading());
  m.Audio()->ClearRecords();
  m.TapBelt();
  EXPECT_TRUE(m.cover->ChangingBullet());
  EXPECT_TRUE(m.gun->IsInTransition());
  EXPECT_FLOAT_EQ(m.cover->HandleNormalized(), 1.0f);  // the tap is a touch: the cover stays open
  EXPECT_EQ(m.Played("feed_cover_touch"), 1u);
  EXPECT_EQ(m.Played("feed_cover_close"), 1u);
  // Mode changes wait for the change.
  m.w.manager->SetCurrentMode(Mode::BuildMode);
  EXPECT_EQ(m.w.manager->CurrentMode(), Mode::SimulationMode);
  int frames = 0;
  ASSERT_TRUE(m.w.StepUntil([&] { return ++frames, !m.cover->ChangingBullet(); }, 200));
  EXPECT_NEAR(frames * guntest::kDt, 2.8f, 0.1f);
  EXPECT_EQ(m.belt->CurrentBullets(), 100);
  EXPECT_EQ(m.ActiveRounds(), 100);
  m.w.Step(30);  // the link clearing ends 1.3 s after the tap
  EXPECT_EQ(m.LinksShown(), 0);
  EXPECT_EQ(m.Played("belt_rattle"), 1u);
  EXPECT_EQ(m.Played("belt_finish"), 1u);
  EXPECT_TRUE(m.cover->EnableInteraction());
  ASSERT_NO_FATAL_FAILURE(m.CloseCover());
  EXPECT_FALSE(m.gun->Reloading());
  EXPECT_FALSE(m.gun->IsDisabledPart(m.bolt));
}

TEST(BeltFedMG, BeltTapWithTheCoverPartOpenChangesNothing) {
  Mg m;
  m.cover->SetLockTransition(true);
  m.cover->SetHandleNormalized(0.5f);
  m.cover->Reload(nullptr);
  EXPECT_FALSE(m.cover->ChangingBullet());
  m.cover->SetLockTransition(false);
}

// An empty belt does not drop: it is at the drop point in the tap's frame.
TEST(BeltFedMG, EmptyBeltJumpsToTheDropPointAndTheNewOneRisesFromThere) {
  Mg m;
  while (m.belt->TakeBullet()) {
  }
  m.ReleaseCoverAt(1.0f);
  ASSERT_TRUE(m.w.StepUntil([&] { return !m.cover->IsInTransition(); }, 20));
  const kx::Vec3 s = m.belt->GetTransform().LocalPosition();
  m.cover->Reload(nullptr);
  EXPECT_NEAR(m.belt->GetTransform().LocalPosition().y, s.y - m.cover->_dropDistance, 1e-4f);
  m.w.Step(static_cast<int>(0.8f / guntest::kDt));  // 0.5 + 0.3 s
  EXPECT_EQ(m.belt->CurrentBullets(), 100);
  const float low = m.belt->GetTransform().LocalPosition().y;
  m.w.Step(8);  // rising at 1 per second over the drop
  EXPECT_NEAR(m.belt->GetTransform().LocalPosition().y - low, m.cover->_dropDistance * 8 * guntest::kDt, 0.12f);
  ASSERT_TRUE(m.w.StepUntil([&] { return !m.cover->ChangingBullet(); }, 100));
  EXPECT_NEAR(m.belt->GetTransform().LocalPosition().y, s.y, 1e-4f);
}

// The handle takes the bolt only where it meets it; judged on its previous position.
TEST(BeltFedMG, ChargingHandleEngagesTheBoltOnlyFromItsPreviousPosition) {
  Mg m;
  m.Rack();
  ASSERT_TRUE(m.bolt->Loaded());
  // Round chambered, bolt forward: a pull moves only the handle, which stays where let go.
  m.w.Drag(m.bolt->handle.Get(), {-1.4f, 0.0f}, 4);
  EXPECT_NEAR(m.bolt->HandleNormalized(), 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(m.bolt->Normalized(), 0.0f);
  EXPECT_FALSE(m.bolt->HandleLocked());
  EXPECT_TRUE(m.bolt->Loaded());
  m.w.Step(10);
  EXPECT_NEAR(m.bolt->HandleNormalized(), 1.0f, 1e-4f);
  // One shot's cycle pushes the handle home with the bolt.
  m.HoldTrigger(1);
  EXPECT_FLOAT_EQ(m.bolt->HandleNormalized(), 0.0f);
  // Fired empty: the next single pull takes the bolt along and chambers a round.
  m.belt->Reload(-1);
  while (m.belt->CurrentBullets() > 0) m.belt->TakeBullet();
  m.HoldTrigger(30);
  ASSERT_EQ(std::string(m.bolt->ChamberState()), "empty");
  m.belt->Reload(-1);
  m.sim->Load();
  ASSERT_TRUE(SettleAny(m.w));
  EXPECT_EQ(std::string(m.bolt->ChamberState()), "live");
  EXPECT_FLOAT_EQ(m.bolt->HandleNormalized(), 0.0f);
}

// A finger on the handle during the automatic cycle neither moves the bolt nor ends the cycle.
TEST(BeltFedMG, HandleGrabbedDuringTheCycleLeavesItToFinish) {
  Mg m;
  m.Rack();
  kx::Vec2 trigger = m.w.Drag(m.gun->Trigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  m.w.Release(trigger);
  ASSERT_TRUE(m.bolt->IsInTransition());
  kx::Vec2 at = m.w.ScreenOf(m.bolt->handle.Get());
  m.w.tw->GetInput().PressFinger(0, at);
  m.w.Step();
  m.w.tw->GetInput().MoveFinger(0, at + m.w.PixelsOf({0.6f, 0.0f}));
  m.w.Step();
  m.w.Release(at);
  EXPECT_TRUE(m.bolt->IsInTransition() || m.bolt->Loaded());
  ASSERT_TRUE(SettleAny(m.w));
  EXPECT_EQ(std::string(m.bolt->ChamberState()), "live");
  EXPECT_FLOAT_EQ(m.bolt->Normalized(), 0.0f);
}

TEST(BeltFedMG, MisuseIsRefusedWithItsMessage) {
  Mg m;
  try {
    m.cover->SetHandleNormalized(0.5f);
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), M249BulletProviderHolder::kNotInTransitionMessage);
  }
  EXPECT_THROW(m.belt->Reload(0), std::logic_error);
  EXPECT_THROW(m.belt->Reload(30), std::logic_error);
  // Authoring faults the validator names.
  struct Case {
    std::function<void(Mg&)> spoil;
    std::string message;
  } cases[] = {
      {[](Mg& g) { g.cover->_handleTransformDelta._isPositionMainDriver = true; }, M249BulletProviderHolder::kPositionDriverMessage},
      {[](Mg& g) { g.cover->_handleTransformDelta._deltaRot = -100.0f; }, "positive turn"},
      {[](Mg& g) { g.belt->_maxBullets = 99; }, "must both equal _maxBullets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Mg g;
    c.spoil(g);
    kx::ValidationReport report;
    g.cover->Validate(report);
    g.belt->Validate(report);
    ASSERT_FALSE(report.Errors().empty());
    bool named = false;
    for (const auto& e : report.Errors()) named = named || e.find(c.message) != std::string::npos;
    EXPECT_TRUE(named);
  }
}

// A link chain shorter than the belt: the positions past it are skipped, never read past.
TEST(BeltFedMG, ShortLinkChainIsSkippedNotReadPast) {
  Mg m;
  auto& world = *m.w.tw;
  kx::SceneObject* shortLinks = world.Instantiate(*world.NewDormant("ShortLinks"));
  shortLinks->AddComponent<M249BulletBeltContent>();
  for (int i = 0; i < 3; ++i) {
    kx::SceneObject* link = world.Instantiate(*world.NewDormant("Link"));
    link->SetParent(shortLinks, false);
    link->GetTransform().SetLocalPosition(kx::Vec3(0.0f, -0.1f * static_cast<float>(i), 0.0f));
    link->AddComponent<Bullet>();
    link->AddComponent<kx::MeshRenderer>()->SetEnabled(false);
  }
  shortLinks->SetActive(false);
  m.belt->_linkTemplate.Reset(shortLinks);
  m.belt->Reload(-1);
  ASSERT_EQ(m.belt->Links().size(), 3u);
  ASSERT_EQ(m.belt->CurrentBullets(), 100);
  int taken = 0;
  while (m.belt->TakeBullet()) ++taken;
  EXPECT_EQ(taken, 100);
  EXPECT_EQ(m.ActiveRounds(), 0);
  EXPECT_EQ(m.LinksShown(), 3);
}

// Deactivation in the middle of a change completes it: the next change works.
TEST(BeltFedMG, DeactivationMidChangeCompletesIt) {
  Mg m;
  m.belt->TakeBullet();
  m.ReleaseCoverAt(1.0f);
  ASSERT_TRUE(m.w.StepUntil([&] { return !m.cover->IsInTransition(); }, 20));
  m.cover->Reload(nullptr);
  m.w.Step(20);
  ASSERT_TRUE(m.cover->ChangingBullet());
  m.gun->Owner().SetActive(false);
  EXPECT_FALSE(m.cover->ChangingBullet());
  EXPECT_FALSE(m.cover->IsInTransition());
  m.gun->Owner().SetActive(true);
  m.w.Step(2);
  EXPECT_EQ(m.belt->CurrentBullets(), 100);
  m.belt->TakeBullet();
  m.cover->Reload(nullptr);
  EXPECT_TRUE(m.cover->ChangingBullet());
  ASSERT_TRUE(m.w.StepUntil([&] { return !m.cover->ChangingBullet(); }, 200));
  EXPECT_EQ(m.belt->CurrentBullets(), 100);
  EXPECT_TRUE(m.cover->EnableInteraction());
}

namespace {

Mg::State CycleByTouch(int& shots, int& links) {
  Mg m;
  ShotLog log(m.gun);
  m.Rack();
  m.HoldTrigger(12);
  EXPECT_GT(log.fired, 1);
  m.OpenCover();
  m.TapBelt();
  m.w.StepUntil([&] { return !m.cover->ChangingBullet(); }, 200);
  m.w.Step(30);
  m.CloseCover();
  m.Rack();
  SettleAny(m.w);
  shots = log.fired;
  links = m.LinksShown();
  return m.Now();
}

Mg::State CycleBySimulator(int& shots, int& links) {
  Mg m;
  ShotLog log(m.gun);
  m.sim->Load();
  EXPECT_TRUE(SettleAny(m.w));
  EXPECT_TRUE(m.sim->CanFire());
  m.sim->TriggerStart();
  m.w.Step(13);
  m.sim->TriggerEnd();
  EXPECT_TRUE(SettleAny(m.w));
  EXPECT_GT(log.fired, 1);
  EXPECT_TRUE(m.sim->CanReload());
  m.sim->Reload();
  EXPECT_TRUE(m.sim->Busy());
  EXPECT_TRUE(SettleAny(m.w, 600));
  m.w.Step(30);
  EXPECT_FLOAT_EQ(m.cover->HandleNormalized(), 0.0f);
  m.sim->Load();
  EXPECT_TRUE(SettleAny(m.w));
  shots = log.fired;
  links = m.LinksShown();
  return m.Now();
}

}  // namespace

TEST(BeltFedMG, WholeCycleByTouchAndBySimulatorEndsAlike) {
  int touchShots = 0, simShots = 0, touchLinks = -1, simLinks = -1;
  Mg::State byTouch = CycleByTouch(touchShots, touchLinks);
  Mg::State bySim = CycleBySimulator(simShots, simLinks);
  EXPECT_EQ(byTouch, bySim) << byTouch.Text() << "\n" << bySim.Text();
  EXPECT_EQ(byTouch.rounds, 100);  // a fresh belt; the round chambered before stays
  EXPECT_EQ(byTouch.chamber, "live");
  EXPECT_FALSE(byTouch.open);
  EXPECT_TRUE(byTouch.player);
  EXPECT_EQ(touchLinks, 0);
  EXPECT_EQ(simLinks, 0);
  EXPECT_GT(touchShots, 1);
  EXPECT_GT(simShots, 1);
}

namespace {
void SoakMg(int frames, std::uint64_t seed) {
  Mg m;
  std::vector<kx::SceneObject*> targets = {m.gun->Trigger()->_handle.Get(), m.bolt->handle.Get(), m.cover->_handle.Get(), &m.belt->Owner()};
  guntest::LongGunSoak(
      kGun, targets, frames, seed,
      [](Workshop& w) {
        auto* sim = w.manager->Gun()->Owner().GetComponent<M249GunAutoSimulator>();
        w.StepUntil([&] { return !w.manager->Gun()->IsInTransition(); }, 600);
        // A cover left open is closed by hand.
        auto* cover = dynamic_cast<M249Gun*>(w.manager->Gun())->M249BulletProviderHolder();
        if (cover->LastOrCurrentOpen()) w.Drag(cover->_handle.Get(), {-1.6f, -1.1f}, 6);
        w.StepUntil([&] { return !w.manager->Gun()->IsInTransition(); }, 600);
        (void)sim;
      },
      m.w);
  EXPECT_FALSE(m.cover->ChangingBullet());
  EXPECT_FALSE(m.cover->LastOrCurrentOpen());
  EXPECT_TRUE(m.Chain()->HeightsStrictlyFalling());
  // Still a working gun.
  if (m.sim->CanReload()) m.sim->Reload();
  ASSERT_TRUE(SettleAny(m.w, 600));
  m.w.Step(30);
  if (m.sim->CanLoad()) m.sim->Load();
  ASSERT_TRUE(SettleAny(m.w));
  EXPECT_EQ(std::string(m.bolt->ChamberState()), "live") << m.Now().Text();
}
}  // namespace

TEST(BeltFedMG, SoakEndsAtRestWithThePlayersProvider) { SoakMg(3000, 31); }

TEST(BeltFedMG, DISABLED_SoakHundredThousandFrames) { SoakMg(100000, 32); }
