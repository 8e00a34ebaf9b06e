// The under-barrel grenade launcher on the magazine rifle and the assault rifle: chosen in the
// build panel's slot, worked by touches (barrel open, grenade tapped in, barrel shut, its own
// trigger, barrel open again throws the case), kept across a restart, never left moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builder/gun_builder.h"
#include "builder/part_builder_kinds.h"
#include "core/build_level_manager.h"
#include "engine/physics/rigidbody.h"
#include "gun/attachments/ak_grande_launcher.h"
#include "gun/attachments/grenade_launcher_att.h"
#include "gun/attachments/shotgun_att.h"
#include "gun/random_soak_step.h"
#include "gun/simulator_fixture.h"
#include "gun/trigger.h"
#include "storage/game_settings.h"

using guntest::Workshop;

namespace {

// The tests that loop over these names build a fresh Workshop for each rifle, so nothing carries
// over from one to the next, and SCOPED_TRACE puts the failing rifle's name in the message.
const char* const kRifles[] = {"MagazineRifle", "AssaultRifle"};

// Returns null when no slot has that name and also when the matching part is not a
// GoTypePartBuilder, so one null check in the caller covers both.
GoTypePartBuilder* Slot(::Gun* gun, const std::string& name) {
  for (IPartBuild* p : gun->builder->PartBuilders())
    if (p->Name() == name) return dynamic_cast<GoTypePartBuilder*>(p);
  return nullptr;
}

// Goes through the build panel's own sequence: build mode, select, commit, save, back to
// simulation, then three frames for the gun to take up the part. The result is true only if an
// item of that name was found and accepted, and the tests assert it before they touch the
// attachment.
bool Choose(Workshop& w, const std::string& itemName, const std::string& slotName = "Underbarrel") {
  GoTypePartBuilder* slot = Slot(w.manager->Gun(), slotName);
  if (!slot) return false;
  w.manager->SetCurrentMode(Mode::BuildMode);
  bool chosen = false;
  // A refused SelectItem() short-circuits, so nothing is committed. After an accepted one the
  // comma operator makes the result true whatever CommitSelection() yields.
  for (IBuildItem* item : slot->BuildItems())
    if (item->Name() == itemName) chosen = slot->SelectItem(item->Id()) && (slot->CommitSelection(), true);
  // Saves while still in build mode. The restart tests depend on this write, since the next
  // Workshop on the same directory reads the build back from it.
  w.manager->Gun()->builder->Save();
  w.manager->SetCurrentMode(Mode::SimulationMode);
  w.Step(3);
  return chosen;
}

// Passing true includes inactive objects in the search. It is needed because the launcher is in
// the gun's hierarchy before it is chosen, but switched off. The lookup is repeated on each call,
// so the helpers need only the Workshop.
GrenadeLauncherAtt* Launcher(Workshop& w) {
  return w.manager->Gun()->Owner().GetComponentInChildren<GrenadeLauncherAtt>(true);
}

// Drags the sliding barrel by `dx` world units (positive opens) and lets go.
void SlideBarrel(Workshop& w, float dx) {
  // The travel is about one unit: a drag of 0.5 from shut leaves Normalized() near 0.5. The tests
  // therefore use 1.2 and -1.2 to run past either end and be sure of arriving there.
  w.Drag(Launcher(w)->_slider->_handle.Get(), {dx, 0.0f}, 4);
  // The wait's result is dropped. If the barrel has not come to rest after 200 frames, it is the
  // caller's next check on the launcher's state that fails.
  w.StepUntil([&] { return !Launcher(w)->IsInTransition(); }, 200);
}

// Drags the handle back with the finger kept down (the last argument is false), holds it for two
// frames, then lifts it where the drag ended. Whether a shot follows is left to the caller to read
// from BulletFired().
void PullOwnTrigger(Workshop& w) {
  kx::Vec2 at = w.Drag(Launcher(w)->_trigger->_handle.Get(), {-0.15f, 0.0f}, 2, false);
  w.Step(2);
  w.Release(at);
}

}  // namespace

// The launcher must be found before it is chosen, yet be inactive. Choosing it has to switch on
// the existing object and also enrol its parts with the gun.
TEST(Underbarrel, TheSlotOffersTheLauncherAndNoneIsShownAtFirst) {
  for (const char* rifle : kRifles) {
    SCOPED_TRACE(rifle);
    Workshop w(rifle);
    GoTypePartBuilder* slot = Slot(w.manager->Gun(), "Underbarrel");
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(Launcher(w), nullptr);
    EXPECT_FALSE(Launcher(w)->Owner().ActiveInHierarchy());
    ASSERT_TRUE(Choose(w, "Grenade Launcher"));
    EXPECT_TRUE(Launcher(w)->Owner().ActiveInHierarchy());
    // Its barrel, trigger and the launcher itself are parts of the gun: they follow its mode.
    std::vector<GunPart*> parts = w.manager->Gun()->GunParts();
    // The casts bring three different part types to the common GunPart pointer, so that one list
    // can hold them and each can be compared with the entries of GunParts().
    for (GunPart* p : {static_cast<GunPart*>(Launcher(w)), static_cast<GunPart*>(Launcher(w)->_slider.Get()),
                       static_cast<GunPart*>(Launcher(w)->_trigger.Get())})
      EXPECT_NE(std::find(parts.begin(), parts.end(), p), parts.end());
    EXPECT_TRUE(Launcher(w)->_slider->EnableInteraction());
    // The barrel must already listen to the touch input once Choose() returns, otherwise the drags
    // in the other tests would move nothing.
    EXPECT_EQ(Launcher(w)->_slider->InteractionProvider(), InputController::Instance());
  }
}

// The steps build on each other: the closed barrel blocks the shot, opening shows the grenade, the
// tap loads it, shutting arms the trigger, and reopening throws the case. Moving one step changes
// what the later checks see.
TEST(Underbarrel, WholeCycleByTouch) {
  for (const char* rifle : kRifles) {
    SCOPED_TRACE(rifle);
    Workshop w(rifle);
    ASSERT_TRUE(Choose(w, "Grenade Launcher"));
    GrenadeLauncherAtt* gl = Launcher(w);
    // Listens to the rifle's own events, so the attachment's trigger must leave both its shot
    // count and its list of failed attempts untouched.
    guntest::ShotLog rifleShots(w.manager->Gun());
    GranadeBullet* first = gl->CurrentGrenade();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->Owner().ActiveSelf());
    // Closed: the trigger does nothing.
    PullOwnTrigger(w);
    EXPECT_FALSE(gl->BulletFired());
    // Open: the grenade rises into the gap; barrel open, the trigger still does nothing.
    SlideBarrel(w, 1.2f);
    EXPECT_TRUE(gl->SliderIsOpen());
    EXPECT_TRUE(gl->AmmoShowed());
    EXPECT_TRUE(first->Owner().ActiveSelf());
    // The rise has to end on the top marker itself. Both positions are local, so movement of the
    // gun as a whole does not enter the comparison.
    EXPECT_NEAR(glm::length(first->GetTransform().LocalPosition() - gl->_granadeTopPos->GetTransform().LocalPosition()), 0.0f, 1e-4f);
    // Tapped in, it rides in the barrel; shut, the attachment's trigger fires it and the
    // rifle does not fire.
    w.Tap(&first->Owner());
    // The tap only starts the push into the barrel. AmmoIn() is read once the launcher is at rest
    // again.
    w.StepUntil([&] { return !gl->IsInTransition(); }, 200);
    EXPECT_TRUE(gl->AmmoIn());
    SlideBarrel(w, -1.2f);
    EXPECT_FALSE(gl->SliderIsOpen());
    PullOwnTrigger(w);
    EXPECT_TRUE(gl->BulletFired());
    // After the shot only the head is hidden. The grenade's object stays as the spent case, which
    // the next opening throws out.
    EXPECT_FALSE(first->_bulletHead->ActiveSelf());
    EXPECT_EQ(rifleShots.fired, 0);
    EXPECT_TRUE(rifleShots.failures.empty());
    // Opened past its activation point: the case is thrown down and back, then a new grenade
    // rises into the open barrel.
    kx::Ref<kx::SceneObject> spent(&first->Owner());
    // Drags directly instead of calling SlideBarrel(), which would wait for the transition to end,
    // and by then the case would be gone. From here on the case is watched through the reference,
    // which turns false when the object is destroyed; the raw pointer would not show that.
    w.Drag(gl->_slider->_handle.Get(), {1.2f, 0.0f}, 4);
    ASSERT_TRUE(spent);
    auto* rb = spent->GetComponent<kx::Rigidbody2D>();
    // A kinematic body would ignore the velocity and gravity checked below, so the case must have
    // been handed over to the physics.
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_TRUE(rb->velocity.x == 0.0f || rb->velocity.x == -1.0f) << rb->velocity.x;
    // The throw itself lies between -4 and -7, and the lower bound leaves 2 more for gravity. A
    // case thrown at -7 that has gained -1.5 since then reads -8.5 and passes.
    EXPECT_LE(rb->velocity.y, -4.0f);
    EXPECT_GE(rb->velocity.y, -7.0f - 2.0f);  // gravity has had a few frames
    EXPECT_GE(rb->angularVelocity, 100.0f);
    EXPECT_LE(rb->angularVelocity, 149.0f);
    // The launcher counts as busy for as long as the thrown case exists. The next grenade is due
    // only after that, hence the two waits one after the other.
    EXPECT_TRUE(gl->IsInTransition());
    EXPECT_TRUE(w.StepUntil([&] { return !spent; }, 100));
    EXPECT_TRUE(w.StepUntil([&] { return gl->AmmoShowed() && !gl->IsInTransition(); }, 100));
    EXPECT_NE(gl->CurrentGrenade(), nullptr);
    // The new grenade is shown but not loaded, and the fired flag is cleared, so the cycle can
    // start again only with a tap.
    EXPECT_FALSE(gl->AmmoIn());
    EXPECT_FALSE(gl->BulletFired());
  }
}

TEST(Underbarrel, TheBarrelStaysWhereItIsLetGoAndShowsNoGrenadeOnceShut) {
  Workshop w("MagazineRifle");
  ASSERT_TRUE(Choose(w, "Grenade Launcher"));
  GrenadeLauncherAtt* gl = Launcher(w);
  SlideBarrel(w, 0.5f);
  // Half the travel must stay half: let go there, the barrel neither runs on to the open end nor
  // springs shut.
  EXPECT_NEAR(gl->_slider->Normalized(), 0.5f, 0.02f);
  EXPECT_FALSE(gl->_slider->IsInTransition());
  EXPECT_FALSE(gl->SliderIsOpen());  // not at its end
  EXPECT_FALSE(gl->CurrentGrenade()->Owner().ActiveSelf());
  // Open then shut before it is tapped: the grenade goes back down.
  SlideBarrel(w, 0.7f);
  // The two drags add up, 0.5 + 0.7 = 1.2, which passes the open end. Only there does the grenade
  // show.
  ASSERT_TRUE(gl->AmmoShowed());
  SlideBarrel(w, -1.2f);
  EXPECT_FALSE(gl->AmmoShowed());
  EXPECT_FALSE(gl->CurrentGrenade()->Owner().ActiveSelf()) << "nothing shows inside a shut barrel";
  // A tap where it was, with the barrel shut, does not load it.
  GranadeBullet* g = gl->CurrentGrenade();
  // Raises the event directly because the hidden grenade cannot be reached with a finger. This
  // checks that the launcher's own handler refuses to load while the barrel is shut.
  g->Tapped.Raise(g);
  // Twenty frames give a wrongly started load time to show up in AmmoIn().
  w.Step(20);
  EXPECT_FALSE(gl->AmmoIn());
  // Opened again, it rises as before.
  SlideBarrel(w, 1.2f);
  EXPECT_TRUE(gl->AmmoShowed());
  // The pointer taken before is still good: nothing was fired, so the same grenade goes down and
  // up again instead of being replaced.
  EXPECT_TRUE(g->Owner().ActiveSelf());
}

TEST(Underbarrel, DeactivationEndsTheWaitForTheThrownCase) {
  Workshop w("AssaultRifle");
  ASSERT_TRUE(Choose(w, "Grenade Launcher"));
  GrenadeLauncherAtt* gl = Launcher(w);
  SlideBarrel(w, 1.2f);
  w.Tap(&gl->CurrentGrenade()->Owner());
  w.StepUntil([&] { return !gl->IsInTransition(); }, 200);
  SlideBarrel(w, -1.2f);
  PullOwnTrigger(w);
  ASSERT_TRUE(gl->BulletFired());
  // As in the whole cycle, a bare drag is used so that the test goes on while the launcher still
  // waits for the case to vanish.
  w.Drag(gl->_slider->_handle.Get(), {1.2f, 0.0f}, 4);
  ASSERT_TRUE(gl->IsInTransition());
  // The checks follow with no frame in between, so the wait has to be ended by the deactivation
  // itself and not by a later update.
  w.manager->Gun()->Owner().SetActive(false);
  EXPECT_FALSE(gl->IsInTransition());
  EXPECT_FALSE(gl->AmmoIn());
  EXPECT_FALSE(gl->AmmoShowed());
  w.manager->Gun()->Owner().SetActive(true);
  w.Step(2);
  // Shut and opened again, it works as new.
  SlideBarrel(w, -1.2f);
  // The barrel was left open when the gun was hidden, and it is the opening that brings up a
  // grenade. It therefore has to be shut first, and only this second slide shows one.
  SlideBarrel(w, 1.2f);
  ASSERT_TRUE(gl->AmmoShowed());
  w.Tap(&gl->CurrentGrenade()->Owner());
  w.StepUntil([&] { return !gl->IsInTransition(); }, 200);
  EXPECT_TRUE(gl->AmmoIn());
}

// Both workshops use one temporary directory. The inner scope destroys the first before the second
// is built, so what the second knows of the choice comes from disk.
TEST(Underbarrel, AChosenLauncherComesBackAfterARestart) {
  kxtest::TempDir data;
  {
    Workshop w("MagazineRifle", "", data.path);
    ASSERT_TRUE(Choose(w, "Grenade Launcher"));
  }
  Workshop w("MagazineRifle", "", data.path);
  ASSERT_NE(Launcher(w), nullptr);
  EXPECT_TRUE(Launcher(w)->Owner().ActiveInHierarchy());
  // Counts inactive grenades too. A grenade saved with the build would appear here as a second one
  // beside the launcher's own.
  EXPECT_EQ(Launcher(w)->Owner().GetComponentsInChildren<GranadeBullet>(true).size(), 1u) << "no saved grenade is restored";
  SlideBarrel(w, 1.2f);
  EXPECT_TRUE(Launcher(w)->AmmoShowed());
}

namespace {

// Fingers on the attachment's barrel and trigger, the rifle's trigger and bolt, and taps on
// the grenade, with simulator calls, shakes and mode changes in between.
void SoakLauncher(const char* rifle, int frames, std::uint64_t seed) {
  Workshop w(rifle);
  // A failed ASSERT in a helper returns from the helper alone, so the soak on the other rifle
  // still runs.
  ASSERT_TRUE(Choose(w, "Grenade Launcher"));
  GrenadeLauncherAtt* gl = Launcher(w);
  GunAutoSimulator* sim = guntest::Simulator(w);
  GameSettings::SetEnableShakeFire(true);
  // One generator feeds both the taps below and the soak step, so a seed replays the same series
  // of draws and a failure can be repeated.
  kx::Random random(seed);
  // These raw pointers are kept for the whole run, so they must name objects that outlive it. The
  // grenade is left out because firing and reopening destroys it; it is looked up afresh each
  // frame instead.
  std::vector<kx::SceneObject*> targets = {gl->_slider->_handle.Get(), gl->_trigger->_handle.Get(), w.GetTrigger()->_handle.Get(),
                                           w.Carrier()->handle.Get()};
  guntest::RandomSoakStep step(w, sim, targets);
  for (int frame = 0; frame < frames; ++frame) {
    // The range excludes its upper end, so a tap comes up in about 1 frame of 20, some 150 times
    // in 3000 frames. The draw stands first in the condition, so it is consumed in each frame
    // whether or not a grenade is out.
    if (random.Range(0, 20) == 0 && gl->CurrentGrenade() && gl->CurrentGrenade()->Owner().ActiveInHierarchy())
      w.Tap(&gl->CurrentGrenade()->Owner());
    step(random);
    w.Step();
  }
  // The storm can stop with a finger on a part or the simulator's trigger held. Both are let go
  // before settling, since a held part would stay in interaction and the final checks would fail.
  if (step.FingerDown()) w.tw->GetInput().ReleaseFinger(0, step.Finger());
  sim->TriggerEnd();
  ASSERT_TRUE(guntest::Settle(w, 600));
  // The last mode change may have left the gun in build mode, so the mode is set before the
  // providers are compared.
  w.manager->SetCurrentMode(Mode::SimulationMode);
  EXPECT_FALSE(gl->IsInTransition());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  EXPECT_FALSE(guntest::AnyPartInInteraction(w));
}

}  // namespace

// At 1/32 s a frame, 3000 frames are about 94 seconds of play for each rifle.
TEST(Underbarrel, SoakEndsAtRestWithThePlayersProvider) {
  SoakLauncher("MagazineRifle", 3000, 51);
  SoakLauncher("AssaultRifle", 3000, 52);
}

// GoogleTest skips names that begin with DISABLED_ unless it is told to run them, which keeps this
// long run out of the normal suite.
TEST(Underbarrel, DISABLED_SoakHundredThousandFrames) {
  SoakLauncher("MagazineRifle", 100000, 53);
  SoakLauncher("AssaultRifle", 100000, 54);
}

namespace {
ShotgunAtt* Shotgun(Workshop& w) { return w.manager->Gun()->Owner().GetComponentInChildren<ShotgunAtt>(true); }
// One tap makes one stroke and the next tap the opposite one, so a full pump takes two calls. Each
// waits for the stroke to finish, because a tap during it is ignored.
void TapForeEnd(Workshop& w) {
  w.Tap(&Shotgun(w)->_slider->Owner());
  w.StepUntil([&] { return !Shotgun(w)->IsInTransition(); }, 100);
}
void PullShotgunTrigger(Workshop& w) {
  kx::Vec2 at = w.Drag(Shotgun(w)->_trigger->_handle.Get(), {-0.15f, 0.0f}, 2, false);
  w.Step(2);
  w.Release(at);
}
}  // namespace

// Empties the tube by pumping and firing, then refills it shell by shell. The chamber starts empty
// although the tube holds five, so the first pull does nothing.
TEST(Underbarrel, ShotgunFiresItsTubeThenTakesShellsUntilFull) {
  for (const char* rifle : kRifles) {
    SCOPED_TRACE(rifle);
    Workshop w(rifle);
    ASSERT_TRUE(Choose(w, "Underbarrel Shotgun"));
    ShotgunAtt* sg = Shotgun(w);
    ASSERT_NE(sg, nullptr);
    ASSERT_TRUE(sg->Owner().ActiveInHierarchy());
    guntest::ShotLog rifleShots(w.manager->Gun());
    EXPECT_EQ(sg->BulletsLeft(), 5);
    PullShotgunTrigger(w);  // nothing chambered
    EXPECT_FALSE(sg->BulletFired());
    int shots = 0;
    for (int cycle = 0; cycle < 5; ++cycle) {
      SCOPED_TRACE(cycle);
      TapForeEnd(w);
      EXPECT_TRUE(sg->SliderIsOpen());
      EXPECT_FALSE(sg->Chambered()) << "opening throws out the spent shell";
      PullShotgunTrigger(w);  // open: nothing
      // From the second cycle on this also shows that the flag from the previous shot has been
      // cleared; otherwise it would still read true here.
      EXPECT_FALSE(sg->BulletFired());
      TapForeEnd(w);
      EXPECT_FALSE(sg->SliderIsOpen());
      EXPECT_TRUE(sg->Chambered());
      // Closing moves one shell from the tube to the chamber, so the count drops before the shot:
      // 4 after the first close, 0 after the fifth.
      EXPECT_EQ(sg->BulletsLeft(), 4 - cycle);
      PullShotgunTrigger(w);
      // The flag adds 1 when true, so the total of five is reached only if each cycle fired.
      shots += sg->BulletFired();
    }
    EXPECT_EQ(shots, 5);
    EXPECT_EQ(rifleShots.fired, 0);
    // 0.5 s after the last shot a shell is offered, its collider on.
    EXPECT_FALSE(sg->ShellOffered());
    // Turns the half second into frames, 0.5 / (1/32) = 16, and adds three to be clear of the
    // boundary.
    w.Step(static_cast<int>(0.5f / guntest::kDt) + 3);
    ASSERT_TRUE(sg->ShellOffered());
    auto* collider = sg->_Bullet->Owner().GetComponent<kx::Collider2D>();
    EXPECT_TRUE(collider->Enabled());
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // The next shell has to be offered and at rest before it is tapped, so each tap stands for
      // one shell.
      ASSERT_TRUE(w.StepUntil([&] { return sg->ShellOffered() && !sg->IsInTransition(); }, 100));
      w.Tap(&sg->_Bullet->Owner());
      // Read straight after the tap, before the push is waited for: the shell counts from the tap
      // on.
      EXPECT_EQ(sg->BulletsLeft(), i + 1);
    }
    w.StepUntil([&] { return !sg->IsInTransition(); }, 100);
    // About 0.94 s, longer than the half second after which a shell was offered before. A full
    // tube must offer none even then.
    w.Step(30);
    EXPECT_EQ(sg->BulletsLeft(), 5);
    EXPECT_FALSE(sg->ShellOffered());
    EXPECT_FALSE(sg->_Bullet->Owner().ActiveSelf());
    // And it works again.
    TapForeEnd(w);
    TapForeEnd(w);
    PullShotgunTrigger(w);
    // The two taps before this made one full pump, which chambered a shell and took the tube from
    // 5 to 4.
    EXPECT_TRUE(sg->BulletFired());
    EXPECT_EQ(sg->BulletsLeft(), 4);
  }
}

TEST(Underbarrel, ShotgunIgnoresAForeEndTapWhileItsStrokeRuns) {
  Workshop w("MagazineRifle");
  ASSERT_TRUE(Choose(w, "Underbarrel Shotgun"));
  ShotgunAtt* sg = Shotgun(w);
  SimpleTapIntractableGunPart* foreEnd = sg->_slider.Get();
  // Raising the event instead of tapping lets no frame pass, so the second request is sure to
  // arrive while the stroke is still running.
  foreEnd->Tapped.Raise(foreEnd);
  ASSERT_TRUE(sg->Working());
  foreEnd->Tapped.Raise(foreEnd);  // would send it home again
  w.StepUntil([&] { return !sg->IsInTransition(); }, 100);
  EXPECT_TRUE(sg->SliderIsOpen());
  EXPECT_FALSE(sg->Chambered());
  // Deactivated mid-stroke, it ends where it was going.
  foreEnd->Tapped.Raise(foreEnd);
  ASSERT_TRUE(sg->Working());
  // The stroke under way is the closing one, so hiding the gun must finish it at once: shut, with
  // a shell chambered, just as if it had run to its end.
  w.manager->Gun()->Owner().SetActive(false);
  EXPECT_FALSE(sg->Working());
  EXPECT_FALSE(sg->IsInTransition());
  EXPECT_FALSE(sg->SliderIsOpen());
  EXPECT_TRUE(sg->Chambered());
  w.manager->Gun()->Owner().SetActive(true);
}

namespace {

void SoakShotgun(const char* rifle, int frames, std::uint64_t seed) {
  Workshop w(rifle);
  ASSERT_TRUE(Choose(w, "Underbarrel Shotgun"));
  ShotgunAtt* sg = Shotgun(w);
  GunAutoSimulator* sim = guntest::Simulator(w);
  kx::Random random(seed);
  // The fore-end is worked by taps, so its whole object is the target, whereas the triggers are
  // reached by their handles.
  std::vector<kx::SceneObject*> targets = {&sg->_slider->Owner(), sg->_trigger->_handle.Get(), w.GetTrigger()->_handle.Get(),
                                           w.Carrier()->handle.Get()};
  guntest::RandomSoakStep step(w, sim, targets);
  for (int frame = 0; frame < frames; ++frame) {
    if (random.Range(0, 10) == 0 && sg->ShellOffered()) w.Tap(&sg->_Bullet->Owner());
    // Comes up in about 1 frame of 300, some ten times in the short run. Hiding and showing within
    // one frame cuts off whatever stroke, push or wait is under way.
    if (random.Range(0, 300) == 0) {
      w.manager->Gun()->Owner().SetActive(false);
      w.manager->Gun()->Owner().SetActive(true);
    }
    step(random);
    w.Step();
    // The count is checked in each frame, not just at the end, so a shell lost or counted twice
    // stops the run near the moment it happened.
    ASSERT_GE(sg->BulletsLeft(), 0);
    ASSERT_LE(sg->BulletsLeft(), sg->BulletSize);
  }
  if (step.FingerDown()) w.tw->GetInput().ReleaseFinger(0, step.Finger());
  sim->TriggerEnd();
  ASSERT_TRUE(guntest::Settle(w, 600));
  w.manager->SetCurrentMode(Mode::SimulationMode);
  EXPECT_FALSE(sg->IsInTransition());
  EXPECT_TRUE(guntest::PlayerProviderEverywhere(w));
  // Never stuck: an empty tube has a shell on offer (or one coming).
  if (sg->BulletsLeft() == 0 && !sg->Chambered()) {
    // Reached only with tube and chamber both empty, when a new shell is the one way to go on.
    // Forty frames are 1.25 s, well beyond the half-second wait.
    w.Step(40);
    EXPECT_TRUE(sg->ShellOffered());
  }
}

}  // namespace

TEST(Underbarrel, ShotgunSoakEndsAtRest) {
  SoakShotgun("MagazineRifle", 3000, 61);
  SoakShotgun("AssaultRifle", 3000, 62);
}

TEST(Underbarrel, DISABLED_ShotgunSoakHundredThousandFrames) {
  SoakShotgun("MagazineRifle", 100000, 63);
  SoakShotgun("AssaultRifle", 100000, 64);
}

TEST(Underbarrel, ASavedBuildWithAnOfferedShellComesBackWithAFullTubeAndNoStrayShell) {
  kxtest::TempDir data;
  {
    Workshop w("AssaultRifle", "", data.path);
    ASSERT_TRUE(Choose(w, "Underbarrel Shotgun"));
    ShotgunAtt* sg = Shotgun(w);
    // Two taps and a pull use up one shell, so five rounds empty the tube, and the 30 frames after
    // them bring a shell on offer.
    for (int i = 0; i < 5; ++i) {
      TapForeEnd(w);
      TapForeEnd(w);
      PullShotgunTrigger(w);
    }
    w.Step(30);
    ASSERT_TRUE(sg->ShellOffered());
    // Saved (another slot changed) with the shell out.
    ASSERT_TRUE(Choose(w, "Polymer Stock", "Stock"));
    // The shell must still be out after the save, or the second half would not be testing a build
    // saved in that state.
    ASSERT_TRUE(sg->_Bullet->Owner().ActiveSelf());
  }
  Workshop w("AssaultRifle", "", data.path);
  ShotgunAtt* sg = Shotgun(w);
  ASSERT_TRUE(sg->Owner().ActiveInHierarchy());
  // What comes back is the chosen part and not its momentary state: the tube is full again, and
  // both the offered shell and the one shown going in are hidden.
  EXPECT_EQ(sg->BulletsLeft(), 5);
  EXPECT_FALSE(sg->ShellOffered());
  EXPECT_FALSE(sg->_Bullet->Owner().ActiveSelf());
  EXPECT_FALSE(sg->_FakeBulletInGo->ActiveSelf());
}

namespace {
AkGrandeLauncher* MuzzleLoader(Workshop& w) { return w.manager->Gun()->Owner().GetComponentInChildren<AkGrandeLauncher>(true); }
void PullLoaderTrigger(Workshop& w) {
  kx::Vec2 at = w.Drag(MuzzleLoader(w)->_trigger->_handle.Get(), {-0.15f, 0.0f}, 2, false);
  w.Step(2);
  w.Release(at);
}
}  // namespace

// This launcher has no barrel to open. It starts loaded, a pull empties it, and after a wait the
// grenade shows at the muzzle for the next tap.
TEST(Underbarrel, MuzzleLoaderFiresAtOnceThenShowsAGrenadeToTapIn) {
  Workshop w("AssaultRifle");
  ASSERT_TRUE(Choose(w, "Muzzle-Loaded Launcher"));
  AkGrandeLauncher* gp = MuzzleLoader(w);
  ASSERT_NE(gp, nullptr);
  guntest::ShotLog rifleShots(w.manager->Gun());
  GranadeBullet* ammo = gp->_Ammo.Get();
  EXPECT_FALSE(ammo->Owner().ActiveSelf());
  ASSERT_TRUE(gp->AmmoIn()) << "it starts loaded";
  PullLoaderTrigger(w);
  EXPECT_FALSE(gp->AmmoIn());
  EXPECT_EQ(rifleShots.fired, 0);
  // A second pull before the tap does nothing; the grenade shows after a second.
  PullLoaderTrigger(w);
  EXPECT_FALSE(ammo->Owner().ActiveSelf());
  // The wait before the grenade shows already counts as a transition, so anything that waits for
  // the gun to rest waits for it as well.
  EXPECT_TRUE(gp->IsInTransition());
  w.StepUntil([&] { return gp->AmmoShowed() && !gp->IsInTransition(); }, 100);
  EXPECT_TRUE(ammo->Owner().ActiveSelf());
  EXPECT_NEAR(glm::length(ammo->GetTransform().LocalPosition() - gp->_AmmoShowEnd->GetTransform().LocalPosition()), 0.0f, 1e-4f);
  w.Tap(&ammo->Owner());
  // The tap loads at once, while the grenade is still being pushed in. Only when the push ends is
  // its object hidden, as checked below.
  EXPECT_TRUE(gp->AmmoIn());
  w.StepUntil([&] { return !gp->IsInTransition(); }, 100);
  EXPECT_FALSE(ammo->Owner().ActiveSelf());
  PullLoaderTrigger(w);
  EXPECT_FALSE(gp->AmmoIn());
}

TEST(Underbarrel, MuzzleLoaderFiredWhileThePushRunsDoesNotReloadByItself) {
  Workshop w("AssaultRifle");
  ASSERT_TRUE(Choose(w, "Muzzle-Loaded Launcher"));
  AkGrandeLauncher* gp = MuzzleLoader(w);
  PullLoaderTrigger(w);
  w.StepUntil([&] { return gp->AmmoShowed() && !gp->IsInTransition(); }, 100);
  GranadeBullet* ammo = gp->_Ammo.Get();
  // Raised directly so that no frame passes and the push has only just begun when the trigger
  // fires.
  ammo->Tapped.Raise(ammo);
  ASSERT_TRUE(gp->IsInTransition());
  gp->_trigger->ActivateStateChanged.Raise(true);  // fired mid-push
  EXPECT_FALSE(gp->AmmoIn());
  w.Step(5);
  EXPECT_FALSE(gp->AmmoIn()) << "the push's end must not load it again";
  w.StepUntil([&] { return gp->AmmoShowed() && !gp->IsInTransition(); }, 100);
  EXPECT_TRUE(ammo->Owner().ActiveSelf());
  // Deactivated while the next one waits to show: it shows at once when back.
  ammo->Tapped.Raise(ammo);
  w.StepUntil([&] { return !gp->IsInTransition(); }, 100);
  gp->_trigger->ActivateStateChanged.Raise(true);
  ASSERT_TRUE(gp->IsInTransition());
  w.manager->Gun()->Owner().SetActive(false);
  EXPECT_FALSE(gp->IsInTransition());
  // Hiding the gun completes the wait instead of dropping it, so the launcher comes back with a
  // grenade to tap and cannot be left empty.
  EXPECT_TRUE(gp->AmmoShowed());
  w.manager->Gun()->Owner().SetActive(true);
}
