// The automatic simulator in the workshop: each action leaves the gun as the hand gesture
// does, every action ends in bounded time with the player's provider back, and overlaps are
// refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/show_hidable.h"
#include "simulator_fixture.h"
#include "storage/game_settings.h"

using guntest::GunState;
using guntest::ShotLog;
using guntest::Simulator;
using guntest::StateOf;
using guntest::Workshop;
using Safety = SafetySwitch::SafetyMode;

namespace {

// The finger's trigger pull: fully back, held, released.
void HandPull(Workshop& w, int heldFrames) {
  // The last argument keeps the finger down after the drag, so the hold is counted from the end of
  // the pull.
  kx::Vec2 at = w.Drag(w.GetTrigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
  w.Step(heldFrames);
  w.Release(at);
}

// Pulls the holder's touchable object down and lets go; the gun carries out the rest of the
// reload, so callers settle it afterwards.
void HandReload(Workshop& w) {
  w.Drag(w.Holder()->TouchableGO(), {0.0f, -1.2f}, 4, true);
}

// From a racked gun: 28 rounds left, one chambered.
void FireOneByHand(Workshop& w) {
  // Racking a full magazine of 30 chambers one and leaves 29. This shot then cycles the bolt,
  // which chambers another and leaves 28.
  w.SetSafety(Safety::Single);
  HandPull(w, 10);
  w.SettleGun();
}

}  // namespace

// Each action from the same start as the gesture it stands for; both settle to one state.
TEST(SimulatorOnTheRifle, EachActionLeavesTheStateOfTheHandGesture) {
  // The setup is shared by both sides of a case, while the simulated action and the hand gesture
  // each run in a workshop of their own.
  struct Case {
    const char* name;
    std::function<void(Workshop&)> setup, simulated, hand;
  };
  auto none = [](Workshop&) {};
  // Builds a setup step for a given mode. The mode is captured by value because the step runs long
  // after this call has returned.
  auto racked = [](Safety mode) {
    return [mode](Workshop& w) {
      w.Rack();
      w.SetSafety(mode);
    };
  };
  // The hold times of the hand pulls are chosen to match the simulator. The locked pull lasts 16
  // frames, or 0.5 s, as long as the simulator holds against a locked safety. In Continues the
  // finger lifts at once, so that one round leaves and not a burst.
  const Case cases[] = {
      {"Load", none, [](Workshop& w) { Simulator(w)->Load(); }, [](Workshop& w) { w.Rack(); }},
      {"Load loaded", racked(Safety::Lock), [](Workshop& w) { Simulator(w)->Load(); }, [](Workshop& w) { w.Rack(); }},
      {"Switch", none, [](Workshop& w) { Simulator(w)->Switch(); }, [](Workshop& w) { w.Tap(w.Selector()->_touchableGO.Get()); }},
      {"Fire single", racked(Safety::Single), [](Workshop& w) { Simulator(w)->FireOnce(); }, [](Workshop& w) { HandPull(w, 2); }},
      {"Fire continues", racked(Safety::Continues), [](Workshop& w) { Simulator(w)->FireOnce(); }, [](Workshop& w) { HandPull(w, 0); }},
      {"Fire locked", racked(Safety::Lock), [](Workshop& w) { Simulator(w)->FireOnce(); }, [](Workshop& w) { HandPull(w, 16); }},
      {"Reload",
       [](Workshop& w) {
         w.Rack();
         FireOneByHand(w);
       },
       [](Workshop& w) { Simulator(w)->Reload(); }, HandReload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GunState byHand, simulated;
    int handShots = 0, simShots = 0;
    {
      Workshop w;
      c.setup(w);
      ASSERT_TRUE(guntest::Settle(w));
      // The log starts after the setup, so the round fired to prepare the reload case is not
      // counted.
      ShotLog log(w.Gun());
      c.hand(w);
      ASSERT_TRUE(guntest::Settle(w));
      byHand = StateOf(w);
      handShots = log.fired;
    }
    {
      // A second workshop, so the simulated side starts from the same point and not from what the
      // hand gesture left behind.
      Workshop w;
      c.setup(w);
      ASSERT_TRUE(guntest::Settle(w));
      ShotLog log(w.Gun());
      c.simulated(w);
      ASSERT_TRUE(guntest::Settle(w));
      simulated = StateOf(w);
      simShots = log.fired;
      EXPECT_TRUE(Simulator(w)->Updatables().empty());
      EXPECT_FALSE(Simulator(w)->Busy());
    }
    // Both states are printed in full, since the comparison alone would not tell which field
    // differs.
    EXPECT_EQ(simulated, byHand) << "simulated: " << simulated.Text() << "\nby hand:   " << byHand.Text();
    EXPECT_EQ(simShots, handShots);
    EXPECT_TRUE(simulated.playerProvider);
  }
}

TEST(SimulatorOnTheRifle, FreshGunCannotFireAndFireOnceTouchesNothing) {
  Workshop w;
  ShotLog log(w.Gun());
  GunAutoSimulator* sim = Simulator(w);
  EXPECT_FALSE(sim->CanFire());
  EXPECT_TRUE(sim->CanReload());
  EXPECT_TRUE(sim->CanLoad());
  EXPECT_TRUE(sim->CanSwitch());
  sim->FireOnce();
  w.Step(5);
  EXPECT_EQ(w.GetTrigger()->Normalized(), 0.0f);
  EXPECT_FALSE(w.Gun()->IsInTransition());
  // A pull on an empty chamber could have reported a failed attempt. The empty list, with the
  // trigger at zero, shows that the press was refused before anything moved.
  EXPECT_TRUE(log.failures.empty());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}

TEST(SimulatorOnTheRifle, LoadChambersARoundAndGivesTheInputBack) {
  Workshop w;
  Simulator(w)->Load();
  // Busy from the moment of the call, before any frame has run, so a second request in the same
  // frame is already refused.
  EXPECT_TRUE(Simulator(w)->Busy());
  // Joined with "or" inside one expectation, so it passes only when all four answers are false.
  EXPECT_FALSE(Simulator(w)->CanFire() || Simulator(w)->CanReload() || Simulator(w)->CanLoad() || Simulator(w)->CanSwitch());
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_TRUE(w.Bolt()->Loaded());
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29);
  EXPECT_EQ(w.Gun()->InteractionProvider(), InputController::Instance());
  EXPECT_TRUE(Simulator(w)->Updatables().empty());
  EXPECT_TRUE(Simulator(w)->CanFire());
}

TEST(SimulatorOnTheRifle, ALockedSafetyHoldsTheTriggerHalfASecondOfGameTime) {
  Workshop w;
  w.Rack();
  ShotLog log(w.Gun());
  GunAutoSimulator* sim = Simulator(w);
  ASSERT_TRUE(sim->CanFire()) << "ready to shoot even with the safety on";
  sim->FireOnce();
  // The two steps close in on the half second: 15 frames are 0.469 s, still held, and 17 are 0.531
  // s, let go.
  w.Step(15);  // 0.47 s
  EXPECT_TRUE(w.GetTrigger()->IsInInteraction());
  w.Step(2);
  EXPECT_FALSE(w.GetTrigger()->IsInInteraction());
  ASSERT_TRUE(guntest::Settle(w));
  ASSERT_EQ(log.failures.size(), 1u);
  // Compares the whole list, so the lock must be the single reason given, with no complaint about
  // the chamber or the bolt.
  EXPECT_EQ(log.failures[0], std::vector<ShootFailReason>{ShootFailReason::LockSafetySwitch});
  EXPECT_EQ(log.fired, 0);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29);
  EXPECT_TRUE(w.Bolt()->Loaded());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}

TEST(SimulatorOnTheRifle, SwitchStepsThroughTheModesAndLeavesNoScriptedProvider) {
  Workshop w;
  GunAutoSimulator* sim = Simulator(w);
  // A fresh gun starts at Lock, so three switches go once round and end where they began.
  const Safety expected[] = {Safety::Continues, Safety::Single, Safety::Lock};
  for (Safety mode : expected) {
    sim->Switch();
    // The selector goes on moving after the call, but the simulator needs its provider only for
    // the tap. No frame is stepped before this check.
    EXPECT_TRUE(guntest::PlayerProviderEverywhere(w)) << "given back when the call returns";
    w.Step(8);  // 0.25 s
    EXPECT_EQ(w.Selector()->CurrentSafetyMode(), mode);
    ASSERT_TRUE(guntest::Settle(w));
  }
}

TEST(SimulatorOnTheRifle, FireOnceShootsExactlyOnceInEitherFireMode) {
  for (Safety mode : {Safety::Single, Safety::Continues}) {
    Workshop w;
    w.Rack();
    w.SetSafety(mode);
    ShotLog log(w.Gun());
    Simulator(w)->FireOnce();
    ASSERT_TRUE(guntest::Settle(w));
    EXPECT_EQ(log.fired, 1);
    // From 30, racking takes one and the shot's own cycle another, leaving 28 with a round
    // chambered again.
    EXPECT_EQ(w.Mag()->CurrentBullets(), 28);
    EXPECT_TRUE(w.Bolt()->Loaded());
    EXPECT_EQ(w.GetTrigger()->Normalized(), 0.0f);
    EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  }
}

TEST(SimulatorOnTheRifle, ReloadRefillsTheMagazine) {
  Workshop w;
  w.Rack();
  FireOneByHand(w);
  // Makes sure the magazine is short before the reload; with a full one the check for 30 would
  // prove nothing.
  ASSERT_EQ(w.Mag()->CurrentBullets(), 28);
  Simulator(w)->Reload();
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
  EXPECT_EQ(w.Holder()->CurrentState(), MagazineHolder::State::None);
  EXPECT_FALSE(w.Gun()->Reloading());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}

// A magazine taken away (its object hidden, as a part swap does) leaves no provider to read.
TEST(SimulatorOnTheRifle, WithoutAMagazineThereIsNothingToLoadOrFire) {
  Workshop w;
  EXPECT_TRUE(Simulator(w)->OtherActions().empty());
  w.Mag()->Owner().SetActive(false);
  w.Step();
  ASSERT_FALSE(w.Gun()->IsInTransition());
  EXPECT_FALSE(Simulator(w)->CanLoad());
  EXPECT_FALSE(Simulator(w)->CanFire());
  // Called although CanLoad() has just said no. With no magazine it must return quietly, without
  // starting an action that would then have to be waited out.
  Simulator(w)->Load();
  EXPECT_FALSE(Simulator(w)->Busy());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}

// Two fingers on Fire, a double tap on Reload, a shake with a Fire press: one action at a
// time, and the player's provider comes back at the end.
TEST(SimulatorOnTheRifle, OverlappingRequestsRunOneActionAndGiveTheInputBack) {
  // The expected shots are those of the requests alone. In each case the first request wins and
  // the later ones, made in the same frame, have no effect.
  struct Case {
    const char* name;
    std::function<void(GunAutoSimulator*)> requests;
    int shots;
  };
  const Case cases[] = {
      {"two fingers on fire",
       [](GunAutoSimulator* s) {
         s->TriggerStart();
         s->TriggerStart();
       },
       1},
      {"double reload",
       [](GunAutoSimulator* s) {
         s->Reload();
         s->Reload();
       },
       0},
      {"shake and fire", [](GunAutoSimulator* s) {
         InputController::ShakeDetected.Raise();
         s->TriggerStart();
         s->Load();
         s->Switch();
       },
       1},
      {"fire and shake", [](GunAutoSimulator* s) {
         s->TriggerStart();
         InputController::ShakeDetected.Raise();
         s->FireOnce();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workshop w;
    GameSettings::SetEnableShakeFire(true);
    w.Rack();
    w.SetSafety(Safety::Single);
    ShotLog log(w.Gun());
    GunAutoSimulator* sim = Simulator(w);
    c.requests(sim);
    w.Step(6);
    // Ends the trigger twice, as two lifted fingers would. In the reload case it was not held at
    // all, so an unmatched end must do no harm either.
    sim->TriggerEnd();
    sim->TriggerEnd();
    ASSERT_TRUE(guntest::Settle(w));
    EXPECT_EQ(log.fired, c.shots);
    EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
    EXPECT_FALSE(sim->Busy());
    // And the gun answers the finger.
    HandPull(w, 6);
    ASSERT_TRUE(guntest::Settle(w));
    // The finger adds exactly one shot: 0 becomes 1 in the reload case and 1 becomes 2 in the
    // others. A part left with the simulator's provider would not answer.
    EXPECT_EQ(log.fired, c.shots + 1);
  }
}

TEST(SimulatorOnTheRifle, HeldTriggerFiresInContinuesUntilReleased) {
  Workshop w;
  w.Rack();
  w.SetSafety(Safety::Continues);
  ShotLog log(w.Gun());
  GunAutoSimulator* sim = Simulator(w);
  sim->TriggerStart();
  EXPECT_TRUE(sim->Busy());
  EXPECT_FALSE(sim->CanFire() || sim->CanReload() || sim->CanLoad() || sim->CanSwitch());
  // Forty frames are 1.25 s of held trigger.
  w.Step(40);
  int during = log.fired;
  EXPECT_GT(during, 3);
  sim->TriggerEnd();
  ASSERT_TRUE(guntest::Settle(w));
  // A shot may already be under way when the trigger is let go, so one more is allowed.
  EXPECT_LE(log.fired, during + 1);
  // Racking left 29 and each shot feeds one more round, so ten shots would leave 19.
  EXPECT_EQ(w.Mag()->CurrentBullets(), 29 - log.fired);
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  EXPECT_EQ(w.tw->GetTime().TimeScale(), 1.0f);
}

// A part that cannot move (kept non-interactive) never reaches the end of its wait: every
// wait still ends after 3 s of real time, whatever the game speed. A bolt that can only come
// part way back ends the load as soon as it is there.
TEST(SimulatorOnTheRifle, EveryWaitEndsWithinTheRealTimeLimit) {
  struct Case {
    const char* name;
    float timeScale;
    std::function<void(Workshop&)> block;
    std::function<void(GunAutoSimulator*)> act;
    // The limit of 3 s is 96 frames at 1/32 s, and the bounds of 95 and 98 allow for how the first
    // and last frames are counted.
    int minFrames, maxFrames;
  };
  // Takes a function that finds the part instead of the part itself, because the workshop does not
  // exist yet when the table is built.
  auto disable = [](auto part) {
    return [part](Workshop& w) { w.Gun()->AddDisableParts({part(w)}); };
  };
  // The return types are spelled out so that the three getters give the same base pointer, which
  // is what the list of disabled parts takes.
  auto trigger = [](Workshop& w) -> IIntractableGunPart* { return w.GetTrigger(); };
  auto holder = [](Workshop& w) -> IIntractableGunPart* { return w.Holder(); };
  auto bolt = [](Workshop& w) -> IIntractableGunPart* { return w.Bolt(); };
  // The slowed case must take as many frames as the normal one. Were the limit counted in game
  // time, 3 s at a speed of 0.3 would last 10 s, or 320 frames.
  const Case cases[] = {
      {"fire", 1.0f, disable(trigger), [](GunAutoSimulator* s) { s->FireOnce(); }, 95, 98},
      {"fire slowed", 0.3f, disable(trigger), [](GunAutoSimulator* s) { s->FireOnce(); }, 95, 98},
      {"reload", 1.0f, disable(holder), [](GunAutoSimulator* s) { s->Reload(); }, 95, 98},
      {"load", 1.0f, disable(bolt), [](GunAutoSimulator* s) { s->Load(); }, 95, 98},
      {"load to a short stop", 1.0f, [](Workshop& w) { w.Bolt()->SetMaxNormalized(0.3f); },
       [](GunAutoSimulator* s) { s->Load(); }, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workshop w;
    w.Rack();
    w.SetSafety(Safety::Single);
    GunAutoSimulator* sim = Simulator(w);
    // Blocked only after racking and setting the safety, since those gestures need working parts
    // themselves.
    c.block(w);
    w.tw->GetTime().SetTimeScale(c.timeScale);
    c.act(sim);
    ASSERT_TRUE(sim->Busy());
    int frames = 0;
    // The cap keeps a wait that does not end from hanging the suite; the check against the upper
    // bound then fails instead.
    while (sim->Busy() && frames < 1000) {
      w.Step();
      ++frames;
    }
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.maxFrames);
    EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
    EXPECT_TRUE(sim->Updatables().empty());
  }
}

TEST(SimulatorOnTheRifle, AGunHiddenMidActionGetsItsInputBack) {
  {
    // A press that waits for a shot: hiding the gun ends it and drops its shot listeners.
    Workshop w;
    w.Rack();
    w.SetSafety(Safety::Single);
    // With the trigger disabled the press cannot reach its shot, so the simulator is certain to be
    // still waiting when the gun is hidden.
    w.Gun()->AddDisableParts({w.GetTrigger()});
    Simulator(w)->FireOnce();
    w.Step(3);
    ASSERT_TRUE(Simulator(w)->Busy());
    w.Gun()->Owner().SetActive(false);
    EXPECT_FALSE(Simulator(w)->Busy());
    w.Gun()->Owner().SetActive(true);
    // Takes the block away again so that the hand pull can work the trigger.
    w.Gun()->RemoveDisableParts({w.GetTrigger()});
    ASSERT_TRUE(guntest::Settle(w));
    ShotLog log(w.Gun());
    HandPull(w, 6);
    ASSERT_TRUE(guntest::Settle(w));
    // One pull gives one shot. It also shows that the interrupted press did not stay behind to
    // fire or to hold the trigger.
    EXPECT_EQ(log.fired, 1);
    EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  }
  // The second half interrupts a reload, where the holder is moving and the provider of the whole
  // gun is checked.
  Workshop w;
  w.Rack();
  FireOneByHand(w);
  GunAutoSimulator* sim = Simulator(w);
  sim->Reload();
  w.Step(3);
  ASSERT_TRUE(sim->Busy());
  w.Gun()->Owner().SetActive(false);
  EXPECT_FALSE(sim->Busy());
  EXPECT_EQ(w.Gun()->InteractionProvider(), InputController::Instance());
  w.Gun()->Owner().SetActive(true);
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  EXPECT_TRUE(sim->CanReload());
  // A second reload has to run to its end, so the interrupted one must not leave the simulator
  // busy or the holder half way.
  sim->Reload();
  ASSERT_TRUE(guntest::Settle(w));
  EXPECT_EQ(w.Mag()->CurrentBullets(), 30);
}

TEST(SimulatorOnTheRifle, ShakeFiresOnceForAJoltOfSeveralFrames) {
  Workshop w;
  GameSettings::SetEnableShakeFire(true);
  w.Rack();
  w.SetSafety(Safety::Single);
  ShotLog log(w.Gun());
  w.tw->GetInput().SetAcceleration({0, 0, -1});
  // One frame at rest gives the jolt a calm reading to start from.
  w.Step();
  w.tw->GetInput().SetAcceleration({2.5f, 0, -1});
  w.Step(4);  // the threshold holds in each of these frames
  w.tw->GetInput().SetAcceleration({0, 0, -1});
  ASSERT_TRUE(guntest::Settle(w));
  // The acceleration stays high for four frames, yet only one shot may follow, as for a single
  // shake.
  EXPECT_EQ(log.fired, 1);
  EXPECT_EQ(w.Mag()->CurrentBullets(), 28);
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}

TEST(SimulatorOnTheRifle, DumpsBusyAndItsAnswersAndSaysWhenTheyChange) {
  Workshop w;
  GunAutoSimulator* sim = Simulator(w);
  int changes = 0;
  sim->AvailabilityChanged.Add([&] { ++changes; });
  nlohmann::json state;
  sim->DumpState(state);
  EXPECT_EQ(state["busy"], false);
  EXPECT_EQ(state["canFire"], false);
  EXPECT_EQ(state["canReload"], true);
  EXPECT_EQ(state["canLoad"], true);
  EXPECT_EQ(state["canSwitch"], true);
  sim->Load();
  EXPECT_GE(changes, 1);
  // A new object for each dump, so a value from the previous one cannot satisfy a check if the key
  // is no longer written.
  state = nlohmann::json::object();
  sim->DumpState(state);
  EXPECT_EQ(state["busy"], true);
  EXPECT_EQ(state["canReload"], false);
  int atStart = changes;
  ASSERT_TRUE(guntest::Settle(w));
  // The end of an action must be announced as well as its start, since the answers change back at
  // that point; a listener that shows them would otherwise stay out of date.
  EXPECT_GT(changes, atStart);
  state = nlohmann::json::object();
  sim->DumpState(state);
  EXPECT_EQ(state["busy"], false);
  EXPECT_EQ(state["canFire"], true);
}

// A gun of another kind with none of the parts the plain actions need.
namespace {
// Implements just what the base class demands, with no safety switch, to reach the simulator's
// paths for a gun that lacks the needed parts.
class BareGun : public Gun {
  KX_COMPONENT(BareGun)
 public:
  GunShootType GetGunShootType() const override { return GunShootType::Single; }
  ::SafetySwitch* SafetySwitch() const override { return nullptr; }
};
}  // namespace

TEST(SimulatorGuards, ActionsAGunCannotPerformRaiseTheirErrorsAndQueriesAnswerFalse) {
  kxtest::TestWorld tw;
  kx::SceneObject* o = tw->CreateObject("Bare");
  o->AddComponent<BareGun>();
  auto* sim = o->AddComponent<GunAutoSimulator>();
  EXPECT_FALSE(sim->CanFire() || sim->CanReload() || sim->CanLoad() || sim->CanSwitch() || sim->HasLoad());
  // Caught by hand instead of with EXPECT_THROW because the message is compared too. ADD_FAILURE()
  // reports the case where nothing is thrown.
  try {
    sim->Reload();
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Override the method in child for other guns");
  }
  EXPECT_THROW(sim->Load(), InvalidOperationError);
  EXPECT_THROW(sim->Switch(), InvalidOperationError);
  // Unlike the three calls above, the trigger calls do not throw. They must do nothing and leave
  // the simulator idle.
  sim->FireOnce();
  sim->TriggerStart();
  sim->TriggerEnd();
  tw.Step();
  EXPECT_FALSE(sim->Busy());
}

namespace {
// Opens the part-level bookkeeping that the weapon models' simulators use.
class PartLevelSimulator : public GunAutoSimulator {
 public:
  // Builds a provider on the holder's own linear detector, puts it at index 0 of the holder's
  // other providers, and starts it only then, so the holder already listens when it begins. The
  // caller must hand it to End() to give the holder back.
  LinearAutoInteractionProvider* DriveHolderOther(MagazineHolder* holder) {
    auto* p = MakeProvider<LinearAutoInteractionProvider>(holder->GetLinearInteractionDetector());
    ApplyMultiInteractionProvider(holder, p, 0);
    p->Start();
    return p;
  }
  void End(IAutoInteractionProvider* p) { EndProvider(p); }
};
}  // namespace

TEST(SimulatorGuards, APartLevelProviderGoesBackToThePrimaryWhenEnded) {
  Workshop w;
  // Adds a second simulator beside the gun's own, so the Updatables() checked below hold only what
  // this test started.
  auto* sim = w.Gun()->Owner().AddComponent<PartLevelSimulator>();
  MagazineHolder* holder = w.Holder();
  auto* p = sim->DriveHolderOther(holder);
  EXPECT_FALSE(holder->UsePrimaryInteractionProvider());
  ASSERT_FALSE(holder->OtherInteractionProviders().empty());
  EXPECT_EQ(holder->OtherInteractionProviders()[0], p);
  EXPECT_EQ(sim->Updatables().size(), 1u);
  sim->End(p);
  EXPECT_TRUE(holder->UsePrimaryInteractionProvider());
  // Ending does two things: the holder returns to its primary provider, and index 0 goes back to
  // the touch input, so the ended provider is not left in the list.
  EXPECT_EQ(holder->OtherInteractionProviders()[0], InputController::Instance());
  EXPECT_TRUE(sim->Updatables().empty());
  w.Step(2);
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
}
