// The rocket launcher and the hand grenade: loaded by four tapped stages played as clips, fired
// by the trigger only with the hammer (spoon) cocked and a body assembled; the whole cycle by
// touch and by the simulator ends alike; deactivation and mode changes never leave them stuck.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/build_level_manager.h"
#include "engine/animation/clip_player.h"
#include "engine/content/content_store.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "gun/models/hand_grenade/mk2.h"
#include "gun/models/rocket_launcher/rpg_gun.h"
#include "gun/random_soak_step.h"
#include "staged_gun_fixture.h"
#include "storage/game_settings.h"

using guntest::kStagedGuns;
using guntest::StagedGunCase;
using guntest::Workshop;
using HammerMode = RPGHammer::Mode;

namespace {

// Taps the load sequence by touch, checking the stage after each tap and that a tap while a
// stage plays changes nothing.
void LoadByTouch(Workshop& w, const StagedGunCase& c) {
  StagedLoadGun* g = guntest::Staged(w);
  // Each pass plays one stage: for the launcher's "srrs", the first tap must give "Stick", the
  // second "Rocket", the third "Connect" and the fourth "StickAndRocket". The fifth name in the
  // table is the stage once the last clip has ended.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    guntest::TapHolder(w, guntest::HolderOf(w, c.loadTaps[i]));
    EXPECT_EQ(guntest::StageOf(w), c.stages[i]);
    EXPECT_TRUE(g->StageRunning());
    EXPECT_TRUE(g->IsInTransition());
    EXPECT_FALSE(guntest::AllPartsInteractive(g));
    // Either holder, mid-clip: ignored.
    guntest::TapHolder(w, g->_stickHolder.Get());
    guntest::TapHolder(w, g->_rocketHolder.Get());
    EXPECT_EQ(guntest::StageOf(w), c.stages[i]);
    // The next tap would be ignored while this clip still plays, so each stage is played out
    // first. A failed assertion leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(guntest::Rest(w));
  }
  EXPECT_EQ(guntest::StageOf(w), c.stages[4]);
}

// Loads, cocks, fires and loads again, so the gun ends with a fresh body assembled. The log is
// attached before the first tap, and the returned count therefore covers the whole cycle.
int CycleByTouch(Workshop& w, const StagedGunCase& c) {
  guntest::ShotLog log(w.manager->Gun());
  LoadByTouch(w, c);
  guntest::TapHammer(w);
  // The hammer's turn is a transition, so this wait ends with it fully cocked. Pulling earlier
  // would test a half-turned hammer instead.
  EXPECT_TRUE(guntest::Rest(w));
  guntest::PullTrigger(w, c.triggerDrag);
  EXPECT_TRUE(guntest::Rest(w));
  LoadByTouch(w, c);
  return log.fired;
}

// The simulator's counterpart of CycleByTouch. It must keep the same order of load, cock, fire and
// load, because the two end states are compared field by field.
int CycleBySimulator(Workshop& w) {
  guntest::ShotLog log(w.manager->Gun());
  StagedLoadAutoSimulator* sim = guntest::StagedSim(w);
  auto hammer = sim->OtherActions().at(0).Action;
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(sim->CanReload());
    sim->Reload();
    EXPECT_TRUE(guntest::Rest(w));
    // The second round stops after its reload, which leaves the gun loaded and uncocked with one
    // shot fired, as the touch cycle does.
    if (round == 1) break;
    hammer();
    EXPECT_TRUE(guntest::Rest(w));
    EXPECT_TRUE(sim->CanFire());
    sim->FireOnce();
    EXPECT_TRUE(guntest::Rest(w));
  }
  return log.fired;
}

// A preview of a staged gun's template, initialised and stepped past its first frames.
StagedLoadGun* InitialisedPreview(Workshop& w, const char* templateName) {
  kx::SceneObject* original = w.tw->Content().Template(templateName);
  if (!original) return nullptr;
  auto* g = w.tw->Instantiate(*original)->GetComponent<StagedLoadGun>();
  if (!g) return nullptr;
  // Set before Init, so that initialisation already runs in preview mode.
  g->SetPreviewMode(true);
  g->Init();
  w.Step(2);
  return g;
}

}  // namespace

TEST(StagedGuns, AtStartThePiecesSlideInAndTheHoldersIgnoreTapsUntilThen) {
  for (const StagedGunCase& c : kStagedGuns) {
    SCOPED_TRACE(c.id);
    Workshop w(c.id);
    StagedLoadGun* g = guntest::Staged(w);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(guntest::Rounds(w), 0);  // the provider does not start loaded
    // Guards the checks below: had the pieces already arrived, a tap on the stick holder would
    // rightly start a stage.
    ASSERT_TRUE(g->AmmoArriving());
    EXPECT_FALSE(guntest::AllPartsInteractive(g));
    EXPECT_FALSE(guntest::StagedSim(w)->CanReload());
    guntest::TapHolder(w, g->_stickHolder.Get());
    EXPECT_EQ(guntest::StageOf(w), "None");
    ASSERT_TRUE(guntest::Rest(w));
    EXPECT_TRUE(guntest::AllPartsInteractive(g));
    // A piece at rest has a local x of zero, so any remainder of the slide would show here.
    EXPECT_NEAR(g->CurrentStick()->GetTransform().LocalPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(g->CurrentRocket()->GetTransform().LocalPosition().x, 0.0f, 1e-5f);
    EXPECT_TRUE(guntest::StagedSim(w)->CanReload());
  }
}

TEST(StagedGuns, APreviewShowsItsPiecesInPlaceAtOnce) {
  // The menu's preview and the icon capture picture the gun loaded, without the arrival.
  for (const char* name : {"guns/rocket_launcher", "guns/hand_grenade"}) {
    SCOPED_TRACE(name);
    Workshop w;
    StagedLoadGun* g = InitialisedPreview(w, name);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->Initialized());
    ASSERT_NE(g->CurrentStick(), nullptr);
    ASSERT_NE(g->CurrentRocket(), nullptr);
    // Only two steps have run since Init and nothing here waits for rest, so a piece still sliding
    // in would have an x other than zero.
    EXPECT_NEAR(g->CurrentStick()->GetTransform().LocalPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(g->CurrentRocket()->GetTransform().LocalPosition().x, 0.0f, 1e-5f);
  }
}

// The grenade's throw pad is a touch affordance of the workshop: a preview (menu, icon) leaves it
// out, the workshop's grenade shows it.
TEST(StagedGuns, APreviewLeavesOutTheGrenadesThrowPad) {
  // The workshop's own gun is the control. It shows that the path finds a pad that is active
  // there, so its absence from the preview means something.
  Workshop w("HandGrenade");
  ASSERT_NE(w.manager->Gun(), nullptr);
  kx::SceneObject* pad = w.manager->Gun()->Owner().Find("Pivot/Recoil/Trigger/ThrowPad");
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->ActiveInHierarchy());
  StagedLoadGun* g = InitialisedPreview(w, "guns/hand_grenade");
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->Initialized());
  kx::SceneObject* previewPad = g->Owner().Find("Pivot/Recoil/Trigger/ThrowPad");
  // The preview keeps the pad object and merely has it inactive, so the lookup must still find it.
  ASSERT_NE(previewPad, nullptr);
  EXPECT_FALSE(previewPad->ActiveInHierarchy());
  // No renderer collected from the preview may sit below the pad at whatever depth, so a child of
  // the pad cannot show up in the picture either.
  for (kx::MeshRenderer* r : g->Owner().GetComponentsInChildren<kx::MeshRenderer>(false)) EXPECT_FALSE(r->Owner().IsChildOf(previewPad));
}

TEST(StagedGuns, TapsOnTheWrongHolderDoNothing) {
  struct Case {
    const char* id;
    const char* taps;  // taps that do nothing from stage None (after the ones before them)
  } cases[] = {{"RocketLauncher", "r"}, {"HandGrenade", "r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Workshop w(c.id);
    ASSERT_TRUE(guntest::Rest(w));
    guntest::TapHolder(w, guntest::HolderOf(w, c.taps[0]));
    EXPECT_EQ(guntest::StageOf(w), "None");
    EXPECT_FALSE(guntest::Staged(w)->StageRunning());
    EXPECT_FALSE(guntest::Staged(w)->Anim()->IsPlaying());
    EXPECT_TRUE(guntest::AllPartsInteractive(guntest::Staged(w)));
    // A refused tap must not mark the load as begun, since Reloading also decides whether the
    // simulator may start a load.
    EXPECT_FALSE(guntest::Staged(w)->Reloading());
  }
  // The launcher's stage Stick wants the rocket holder: the stick holder does nothing.
  Workshop w("RocketLauncher");
  ASSERT_TRUE(guntest::Rest(w));
  guntest::TapHolder(w, guntest::HolderOf(w, 's'));
  // Without this wait the second tap would be ignored because a clip is playing, and the test
  // would pass without showing that the holder is wrong for the stage.
  ASSERT_TRUE(guntest::Rest(w));
  guntest::TapHolder(w, guntest::HolderOf(w, 's'));
  EXPECT_EQ(guntest::StageOf(w), "Stick");
  EXPECT_FALSE(guntest::Staged(w)->StageRunning());
}

TEST(StagedGuns, FourTapsAssembleTheBodyInTheMuzzle) {
  for (const StagedGunCase& c : kStagedGuns) {
    SCOPED_TRACE(c.id);
    Workshop w(c.id);
    ASSERT_TRUE(guntest::Rest(w));
    StagedLoadGun* g = guntest::Staged(w);
    // Both pieces are remembered before loading, so the parent checks below follow the very
    // objects that lay in the holders.
    kx::SceneObject* stick = g->CurrentStick();
    kx::SceneObject* rocket = g->CurrentRocket();
    LoadByTouch(w, c);
    EXPECT_EQ(guntest::Rounds(w), 1);
    EXPECT_FALSE(g->Reloading());
    ASSERT_NE(g->CurrentBullet(), nullptr);
    kx::SceneObject* body = &g->CurrentBullet()->Owner();
    EXPECT_EQ(stick->Parent(), body);
    EXPECT_EQ(rocket->Parent(), body);
    // In the launcher, turned as its muzzle, until it is fired.
    EXPECT_EQ(body->Parent(), &g->shootDetailsProvider->Owner());
    kx::Quat muzzle = g->shootDetailsProvider->MuzzleFlashPoint()->GetTransform().Rotation();
    kx::Quat r = body->GetTransform().Rotation();
    // The dot product of two unit quaternions is 1 or -1 when they stand for the same rotation,
    // hence the absolute value. Ten degrees apart would give cos 5°, about 0.996, and fail; the
    // tolerance allows roughly 1.6 degrees.
    EXPECT_NEAR(std::fabs(r.w * muzzle.w + r.x * muzzle.x + r.y * muzzle.y + r.z * muzzle.z), 1.0f, 1e-4f);
    EXPECT_TRUE(guntest::AllPartsInteractive(g));
  }
}

TEST(StagedGuns, TheTriggerFiresOnlyWithTheHammerCockedAndABodyAssembled) {
  for (const StagedGunCase& c : kStagedGuns) {
    SCOPED_TRACE(c.id);
    // Counted ammunition drops to 0 rounds after the shot, but unlimited stays at 1. Only the
    // unlimited run shows that the missing body, and not an empty provider, stops the second pull.
    for (bool unlimited : {false, true}) {
      SCOPED_TRACE(unlimited ? "unlimited ammunition" : "counted ammunition");
      Workshop w(c.id);
      GameSettings::SetUnlimitedAmmo(unlimited);
      ASSERT_TRUE(guntest::Rest(w));
      StagedLoadGun* g = guntest::Staged(w);
      guntest::ShotLog log(g);
      LoadByTouch(w, c);
      // Hammer down: nothing at all.
      guntest::PullTrigger(w, c.triggerDrag);
      ASSERT_TRUE(guntest::Rest(w));
      EXPECT_EQ(log.fired, 0);
      EXPECT_TRUE(log.failures.empty());
      EXPECT_EQ(guntest::Rounds(w), 1);
      // Cocked: one shot, the hammer falls, the body flies off and new pieces slide in.
      guntest::TapHammer(w);
      ASSERT_TRUE(guntest::Rest(w));
      EXPECT_EQ(g->Hammer()->CurrentMode(), HammerMode::Pressed);
      ::Bullet* body = g->CurrentBullet();
      // The reference outlives the gun's hold on the body: it must still be valid just after the
      // shot and turn false once the body has been destroyed.
      kx::Ref<kx::SceneObject> flying(&body->Owner());
      guntest::PullTrigger(w, c.triggerDrag);
      EXPECT_EQ(log.fired, 1);
      EXPECT_EQ(guntest::Rounds(w), unlimited ? 1 : 0);
      EXPECT_EQ(g->CurrentBullet(), nullptr);
      ASSERT_TRUE(flying);
      // A launched body has no parent, so it no longer moves with the gun.
      EXPECT_EQ(flying->Parent(), nullptr);
      auto* rb = flying->GetComponent<kx::Rigidbody2D>();
      ASSERT_NE(rb, nullptr);
      EXPECT_FALSE(rb->isKinematic);
      // The throw velocity is given in the body's own axes, so it is turned into world space with
      // the body's right and up directions.
      kx::Vec3 wanted = flying->GetTransform().Right() * g->_throwVelocity.x + flying->GetTransform().Up() * g->_throwVelocity.y;
      // The comparison uses the body's present axes, which match those at launch only while it
      // does not spin. The grenade turns in flight, so its throw is checked by sign in a test of
      // its own.
      if (g->_throwSpin == 0.0f && std::string(c.id) == "RocketLauncher") {
        EXPECT_NEAR(rb->velocity.x, wanted.x, 1e-2f);
        EXPECT_NEAR(std::hypot(rb->velocity.x, rb->velocity.y), 300.0f, 1e-2f);
      }
      EXPECT_TRUE(g->AmmoArriving());
      ASSERT_TRUE(guntest::Rest(w));
      EXPECT_EQ(g->Hammer()->CurrentMode(), HammerMode::Normal);
      // Turns three seconds into steps. The cast may drop part of a step, but the steps already
      // spent in Rest since the shot more than make up for it.
      w.Step(static_cast<int>(3.0f / guntest::kDt));
      EXPECT_FALSE(flying) << "the body is destroyed 3 s after the launch";
      // A second pull, even with the hammer cocked again and unlimited rounds: no body, no shot.
      guntest::TapHammer(w);
      ASSERT_TRUE(guntest::Rest(w));
      guntest::PullTrigger(w, c.triggerDrag);
      ASSERT_TRUE(guntest::Rest(w));
      EXPECT_EQ(log.fired, 1);
      EXPECT_TRUE(log.failures.empty());
      // The setting is static and not tied to the workshop, so it is put back before the next case
      // runs.
      GameSettings::SetUnlimitedAmmo(false);
    }
  }
}

TEST(StagedGuns, SimulatorAnswers) {
  for (const StagedGunCase& c : kStagedGuns) {
    SCOPED_TRACE(c.id);
    Workshop w(c.id);
    ASSERT_TRUE(guntest::Rest(w));
    StagedLoadAutoSimulator* sim = guntest::StagedSim(w);
    auto actions = sim->OtherActions();
    // The list is indexed without a bounds check below, so the test stops here if the size is
    // wrong.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].Name, c.hammerAction);
    // The pieces are at rest in their holders by now, yet loose pieces do not count as a load
    // until they are assembled.
    EXPECT_FALSE(sim->HasLoad());
    EXPECT_FALSE(sim->CanLoad());
    EXPECT_FALSE(sim->CanFire());
    EXPECT_TRUE(sim->CanReload());
    sim->Reload();
    EXPECT_TRUE(guntest::Staged(w)->Reloading());
    EXPECT_FALSE(sim->CanReload());
    ASSERT_TRUE(guntest::Rest(w));
    EXPECT_EQ(guntest::Rounds(w), 1);
    EXPECT_FALSE(sim->CanReload()) << "provider full";
    EXPECT_FALSE(sim->CanFire()) << "hammer down";
    actions[0].Action();
    ASSERT_TRUE(guntest::Rest(w));
    EXPECT_TRUE(sim->CanFire());
    // The same action toggles the hammer: the first call cocked it, this one lowers it.
    actions[0].Action();  // and back down
    ASSERT_TRUE(guntest::Rest(w));
    EXPECT_FALSE(sim->CanFire());
    EXPECT_TRUE(guntest::StagedStateOf(w).playerProvider);
  }
}

TEST(StagedGuns, WholeCycleByTouchAndBySimulatorEndsAlike) {
  for (const StagedGunCase& c : kStagedGuns) {
    SCOPED_TRACE(c.id);
    guntest::StagedState byTouch, bySim;
    int touchShots = 0, simShots = 0;
    {
      // Each cycle gets a workshop of its own, gone before the next is built, so nothing carries
      // over from the touch run into the simulator run.
      Workshop w(c.id);
      ASSERT_TRUE(guntest::Rest(w));
      touchShots = CycleByTouch(w, c);
      byTouch = guntest::StagedStateOf(w);
    }
    {
      Workshop w(c.id);
      ASSERT_TRUE(guntest::Rest(w));
      simShots = CycleBySimulator(w);
      bySim = guntest::StagedStateOf(w);
    }
    EXPECT_EQ(byTouch, bySim) << byTouch.Text() << "\n" << bySim.Text();
    // Equal states alone would also pass if both cycles failed in the same way, so the shot counts
    // and the final state are checked against fixed values as well.
    EXPECT_EQ(touchShots, 1);
    EXPECT_EQ(simShots, 1);
    EXPECT_EQ(byTouch.rounds, 1);
    EXPECT_TRUE(byTouch.body);
    EXPECT_TRUE(byTouch.interaction);
    EXPECT_TRUE(byTouch.playerProvider);
  }
}

TEST(StagedGuns, ModeChangesWaitForAStageAndInteractionFollowsTheMode) {
  for (const StagedGunCase& c : kStagedGuns) {
    SCOPED_TRACE(c.id);
    Workshop w(c.id);
    ASSERT_TRUE(guntest::Rest(w));
    StagedLoadGun* g = guntest::Staged(w);
    guntest::TapHolder(w, guntest::HolderOf(w, c.loadTaps[0]));
    ASSERT_TRUE(g->StageRunning());
    w.manager->SetCurrentMode(Mode::BuildMode);
    // The request made while the stage runs leaves the mode as it was.
    EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
    ASSERT_TRUE(guntest::Rest(w));
    EXPECT_TRUE(guntest::AllPartsInteractive(g));
    // Starts at 1 because the first tap of the sequence was made above.
    for (int i = 1; i < 4; ++i) {
      guntest::TapHolder(w, guntest::HolderOf(w, c.loadTaps[i]));
      ASSERT_TRUE(guntest::Rest(w));
    }
    ASSERT_NE(g->CurrentBullet(), nullptr);
    // Fired in simulation mode, then to build mode while the pieces slide in: they come to
    // rest with the gun non-interactive, and back in simulation mode it answers again.
    StagedLoadAutoSimulator* sim = guntest::StagedSim(w);
    sim->OtherActions()[0].Action();
    ASSERT_TRUE(guntest::Rest(w));
    sim->FireOnce();
    // The hammer's fall is a transition; the pieces' slide is not.
    w.StepUntil([&] { return g->AmmoArriving() && !g->IsInTransition(); }, 60);
    // The wait above gives up after 60 steps and its result is not used, so this confirms that the
    // slide is really under way before the mode changes.
    ASSERT_TRUE(g->AmmoArriving());
    w.manager->SetCurrentMode(Mode::BuildMode);
    ASSERT_TRUE(guntest::Rest(w));
    EXPECT_EQ(w.manager->CurrentMode(), Mode::BuildMode);
    // Every part is checked by itself: a false result from AllPartsInteractive would prove only
    // that at least one part is off.
    for (GunPart* part : g->GunParts()) {
      if (auto* p = dynamic_cast<IIntractable*>(part)) {
        EXPECT_FALSE(p->EnableInteraction());
      }
    }
    w.manager->SetCurrentMode(Mode::SimulationMode);
    EXPECT_TRUE(guntest::AllPartsInteractive(g));
    EXPECT_TRUE(sim->CanReload());
  }
}

TEST(StagedGuns, DeactivationFinishesWhatWasUnderWay) {
  struct Case {
    const char* id;
    bool scripted;
    int frames;  // into the load before the gun is switched off
  } cases[] = {{"RocketLauncher", false, 4}, {"RocketLauncher", true, 30}, {"HandGrenade", true, 20}, {"HandGrenade", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.scripted ? " scripted" : " tapped"));
    Workshop w(c.id);
    ASSERT_TRUE(guntest::Rest(w));
    StagedLoadGun* g = guntest::Staged(w);
    if (c.scripted) g->Reload();
    else guntest::TapHolder(w, g->_stickHolder.Get());
    w.Step(c.frames);
    // Confirms that the chosen frame count lands inside a stage; between two stages there would be
    // nothing to finish.
    ASSERT_TRUE(g->StageRunning());
    g->Owner().SetActive(false);
    // No step is taken after switching off, so the stage must be finished within SetActive itself
    // and not by a later update.
    EXPECT_FALSE(g->StageRunning());
    EXPECT_FALSE(g->IsInTransition());
    g->Owner().SetActive(true);
    ASSERT_TRUE(guntest::Rest(w));
    // A scripted load is carried through to the assembled body. A tapped one finishes just the
    // stage under way, so it stays at that stage, still reloading, and waits for the next tap.
    if (c.scripted) {
      EXPECT_EQ(guntest::Rounds(w), 1);
      EXPECT_NE(g->CurrentBullet(), nullptr);
      EXPECT_FALSE(g->Reloading());
    } else {
      EXPECT_NE(guntest::StageOf(w), "None");
      EXPECT_TRUE(g->Reloading());
    }
    EXPECT_TRUE(guntest::AllPartsInteractive(g));
    // The hammer mid-turn and the pieces mid-slide end where they were going.
    if (!c.scripted) continue;
    guntest::TapHammer(w);
    w.Step(2);
    // Two steps must leave the hammer between its modes, or switching off would have no turn to
    // complete.
    ASSERT_TRUE(g->Hammer()->Turning());
    g->Owner().SetActive(false);
    EXPECT_EQ(g->Hammer()->CurrentMode(), HammerMode::Pressed);
    EXPECT_FALSE(g->Hammer()->IsInTransition());
    g->Owner().SetActive(true);
    w.Step(2);
    guntest::PullTrigger(w, 0.35f);
    w.Step(5);
    ASSERT_TRUE(g->AmmoArriving());
    g->Owner().SetActive(false);
    EXPECT_FALSE(g->AmmoArriving());
    g->Owner().SetActive(true);
    EXPECT_TRUE(guntest::AllPartsInteractive(g));
    // The slide was cut short after a few steps, so an x of zero means the piece was put in its
    // final place at once.
    EXPECT_NEAR(g->CurrentRocket()->GetTransform().LocalPosition().x, 0.0f, 1e-5f);
  }
}

TEST(StagedGuns, TheGrenadeHidesItsPulledPinAndIsThrownUpAndSpinning) {
  Workshop w("HandGrenade");
  ASSERT_TRUE(guntest::Rest(w));
  StagedLoadGun* g = guntest::Staged(w);
  // Taken before the load, while the pin is still the current stick; the pin must be hidden
  // afterwards but still exist.
  kx::Ref<kx::SceneObject> pin(g->CurrentStick());
  guntest::StagedSim(w)->Reload();
  ASSERT_TRUE(guntest::Rest(w));
  EXPECT_FALSE(pin->ActiveSelf());
  guntest::TapHammer(w);
  ASSERT_TRUE(guntest::Rest(w));
  kx::Ref<kx::SceneObject> body(&g->CurrentBullet()->Owner());
  guntest::PullTrigger(w, 0.35f);
  // Read straight after the pull, without waiting for rest, so the velocity is still close to that
  // of the launch.
  auto* rb = body->GetComponent<kx::Rigidbody2D>();
  EXPECT_GT(rb->velocity.x, 0.0f);
  EXPECT_GT(rb->velocity.y, 0.0f);
  EXPECT_NE(rb->angularVelocity, 0.0f);
  float y0 = body->GetTransform().Position().y;
  w.Step(40);
  EXPECT_LT(rb->velocity.y, 7.0f) << "gravity pulls it down";
  // Only a change of height is required, since after 40 steps the body may be above or below where
  // it started.
  EXPECT_NE(body->GetTransform().Position().y, y0);
}

namespace {

// Plays random touches, simulator calls and switch-offs for the given number of frames, then
// checks that the gun comes to rest and still works. The seed fixes the random draws made here,
// which helps to repeat a failing run.
void SoakStagedGun(const char* id, int frames, std::uint64_t seed) {
  Workshop w(id);
  StagedLoadGun* g = guntest::Staged(w);
  ASSERT_NE(g, nullptr);
  GameSettings::SetEnableShakeFire(true);
  StagedLoadAutoSimulator* sim = guntest::StagedSim(w);
  kx::Random random(seed);
  std::vector<kx::SceneObject*> targets = {g->Trigger()->_handle.Get(), &g->_stickHolder->Owner(), &g->_rocketHolder->Owner(),
                                           g->Hammer()->_touchableGO.Get()};
  int fired = 0;
  g->Fired.Add([&] { ++fired; });
  guntest::RandomSoakStep step(w, sim, targets);
  for (int frame = 0; frame < frames; ++frame) {
    // About one frame in forty toggles the hammer, some 75 times in 3000 frames, whatever else is
    // going on. Without this, few trigger pulls would find it cocked.
    if (random.Range(0, 40) == 0) sim->OtherActions()[0].Action();
    if (random.Range(0, 200) == 0) {
      // Off and on again with no step between, so whatever was under way must be finished inside
      // these two calls.
      g->Owner().SetActive(false);
      g->Owner().SetActive(true);
    }
    step(random);
    w.Step();
    // Whenever the simulator is idle, it must have removed its scripted provider and have nothing
    // left to update; otherwise the player's touches would stay cut off. The frame number tells
    // where it first went wrong.
    if (!sim->Busy()) {
      ASSERT_FALSE(sim->ScriptedProviderInPlace()) << "frame " << frame;
      ASSERT_TRUE(sim->Updatables().empty()) << "frame " << frame;
    }
  }
  EXPECT_GT(fired, 0);
  // A finger or trigger still held from the last random step could keep the gun from settling, so
  // both are let go before the wait.
  if (step.FingerDown()) w.tw->GetInput().ReleaseFinger(0, step.Finger());
  sim->TriggerEnd();
  w.Step();
  ASSERT_TRUE(guntest::Rest(w, 600)) << guntest::StagedStateOf(w).Text();
  // Set outright, so that the interaction check does not depend on the mode in which the soak
  // ended.
  w.manager->SetCurrentMode(Mode::SimulationMode);
  EXPECT_EQ(w.manager->CurrentMode(), Mode::SimulationMode);
  guntest::StagedState s = guntest::StagedStateOf(w);
  EXPECT_FALSE(s.transition) << s.Text();
  EXPECT_TRUE(s.interaction) << s.Text();
  EXPECT_TRUE(s.playerProvider) << s.Text();
  // At rest the gun has either its two loose pieces or an assembled body; having neither would
  // mean that a load or an arrival was lost.
  EXPECT_TRUE(s.pieces || s.body) << s.Text();
  // Still a working gun: loaded (or finished loading) and fired by the simulator.
  if (g->Reloading()) {
    // Completes a half-done load without knowing its stage, since a tap on the wrong holder is
    // ignored. A launcher left at "Stick" needs r, r, s: the first two rounds each ignore the s
    // and take the r, and the third takes the s. Each round advances at least one stage, so four
    // are enough.
    for (int i = 0; i < 4 && g->Reloading(); ++i) {
      for (char c : {'s', 'r'}) {
        guntest::TapHolder(w, guntest::HolderOf(w, c));
        guntest::Rest(w);
      }
    }
  }
  if (sim->CanReload()) sim->Reload();
  ASSERT_TRUE(guntest::Rest(w));
  ASSERT_NE(g->CurrentBullet(), nullptr) << guntest::StagedStateOf(w).Text();
  // The action toggles, so calling it on a hammer that the soak left cocked would lower it and
  // block the shot.
  if (g->Hammer()->CurrentMode() == HammerMode::Normal) sim->OtherActions()[0].Action();
  ASSERT_TRUE(guntest::Rest(w));
  int before = fired;
  sim->FireOnce();
  ASSERT_TRUE(guntest::Rest(w));
  // Measured against the count just before, because the soak's own shots are in the same counter.
  EXPECT_EQ(fired, before + 1);
}

}  // namespace

TEST(StagedGuns, SoakEndsAtRestWithThePlayersProvider) {
  SoakStagedGun("RocketLauncher", 3000, 41);
  SoakStagedGun("HandGrenade", 3000, 42);
}

// The DISABLED_ prefix makes GoogleTest compile this long run but skip it unless disabled tests
// are asked for.
TEST(StagedGuns, DISABLED_SoakHundredThousandFrames) {
  SoakStagedGun("RocketLauncher", 100000, 43);
  SoakStagedGun("HandGrenade", 100000, 44);
}
