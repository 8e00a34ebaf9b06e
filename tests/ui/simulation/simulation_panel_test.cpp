// The simulation panel end to end: its buttons, pressed by touches on screen, do to the
// magazine rifle what the hand gestures do.
#include <functional>
#include <vector>

#include "core/build_level_manager.h"
#include "engine/core/time.h"
#include "simulation_screen.h"

using simtest::SimulationScreen;
using SafetyMode = SafetySwitch::SafetyMode;

namespace {

// Counts the gun's shots from its creation on. The listener captures this object and is not
// removed, so the counter must outlive the firing, and a copy would not be counted into.
struct ShotCount {
  int fired = 0;
  explicit ShotCount(Gun* gun) {
    gun->Fired.Add([this] { ++fired; });
  }
};

}  // namespace

TEST(SimulationPanel, AttachesTheInitialisedGunAndShowsTheRiflesButtons) {
  SimulationScreen s;
  ASSERT_NE(s.Panel(), nullptr);
  EXPECT_EQ(s.Panel()->Gun(), s.Gun());
  nlohmann::json state = s.PanelState();
  EXPECT_TRUE(state["showing"]);
  // The buttons the rifle uses must be visible; those under "other" must be hidden, not merely
  // disabled.
  for (const char* shown : {"fire", "reload", "load", "switch", "build"}) EXPECT_TRUE(state["buttons"][shown]["shown"]) << shown;
  for (const auto& other : state["buttons"]["other"]) EXPECT_FALSE(other["shown"]);
  // A fresh rifle: empty chamber, safety on.
  EXPECT_FALSE(s.ButtonInteractable("fire"));
  EXPECT_TRUE(s.ButtonInteractable("load"));
  EXPECT_TRUE(s.ButtonInteractable("switch"));
}

TEST(SimulationPanel, EachButtonGivesTheGunStateOfTheHandGesture) {
  // Two separate worlds run side by side: one is worked by hand gestures, the other by panel
  // buttons. After each step their gun states must be equal.
  SimulationScreen hand, buttons;
  struct Step {
    const char* name;
    std::function<void()> byHand;
    std::function<void()> byButton;
  };
  auto pullAndRelease = [&] {
    // The last argument keeps the finger down, and the returned point is where it rests. The
    // release has to happen there, after three frames, as long as the button is held in the
    // matching step.
    kx::Vec2 at = hand.Drag(hand.GetTrigger()->_handle.Get(), {-0.2f, 0.0f}, 2, false);
    hand.Step(3);
    hand.Release(at);
  };
  auto tapSelector = [&] {
    hand.Tap(hand.Selector()->_touchableGO.Get());
    hand.Step(12);
  };
  // The selector turns for 0.25 s (8 frames) without counting as a transition.
  auto clickSwitch = [&] {
    buttons.Click(buttons.Panel()->fireModeSwitchBtn.Get());
    buttons.Step(12);
  };
  // The order matters, as each step starts from the state the last one left. The selector goes
  // from safe to automatic to single and back to safe, and the shot is taken on single so that
  // holding for three frames fires only once.
  std::vector<Step> steps = {
      {"load", [&] { hand.Rack(); }, [&] { buttons.Click(buttons.Panel()->loadBtn.Get()); }},
      {"switch to automatic", tapSelector, clickSwitch},
      {"switch to single", tapSelector, clickSwitch},
      {"fire", pullAndRelease,
       [&] {
         buttons.Press(buttons.Panel()->fireBtn.Get());
         buttons.Step(3);
         buttons.Lift(buttons.Panel()->fireBtn.Get());
       }},
      {"switch to safe", tapSelector, clickSwitch},
  };
  for (const auto& step : steps) {
    step.byHand();
    step.byButton();
    // Both guns must be at rest before the comparison, since hand and button may reach the same
    // state on different frames.
    ASSERT_TRUE(hand.Settle()) << step.name;
    ASSERT_TRUE(buttons.Settle()) << step.name;
    EXPECT_EQ(buttons.GunState(), hand.GunState()) << step.name;
    EXPECT_TRUE(buttons.PlayerProviderInPlace()) << step.name;
    // While a button acts, a scripted provider stands in for the player's; left in place, it would
    // keep the gun from answering touches.
    EXPECT_FALSE(buttons.Simulator()->ScriptedProviderInPlace()) << step.name;
  }
  // From 30, loading chambers one round and the single shot feeds another, which leaves 28.
  EXPECT_EQ(buttons.GunState()["roundsInMagazine"], 28);
  EXPECT_EQ(buttons.GunState()["safetyMode"], hand.GunState()["safetyMode"]);

  // Reload tops the magazine up, as a magazine change by hand would.
  buttons.Click(buttons.Panel()->reloadBtn.Get());
  ASSERT_TRUE(buttons.Settle());
  EXPECT_EQ(buttons.GunState()["roundsInMagazine"], 30);
  EXPECT_EQ(buttons.GunState()["reloading"], false);
  EXPECT_TRUE(buttons.PlayerProviderInPlace());
}

TEST(SimulationPanel, FireHeldFiresInAutomaticAndStopsOnRelease) {
  SimulationScreen s;
  s.Click(s.Panel()->loadBtn.Get());
  ASSERT_TRUE(s.Settle());
  s.Click(s.Panel()->fireModeSwitchBtn.Get());
  s.Step(12);
  ASSERT_EQ(s.Selector()->CurrentSafetyMode(), SafetyMode::Continues);
  // Both counters start after loading and switching, so they see only what the held fire button
  // causes.
  ShotCount shots(s.Gun());
  int completes = 0;
  s.Panel()->Complete.Add([&](Build::SimulateModePanelScript*) { ++completes; });

  s.Press(s.Panel()->fireBtn.Get());
  // One second at 1/32 s a frame, long enough for several automatic shots.
  s.Step(32);
  EXPECT_GT(shots.fired, 3) << "automatic fire while held";
  EXPECT_FALSE(s.Simulator()->CanFire()) << "the trigger is held";
  EXPECT_TRUE(s.ButtonInteractable("fire")) << "the held button stays usable for its release";
  EXPECT_TRUE(s.PanelState()["triggering"]);

  s.Lift(s.Panel()->fireBtn.Get());
  ASSERT_TRUE(s.Settle());
  // Sampled once the gun is at rest; 20 more frames then show that no shot follows the release.
  int afterRelease = shots.fired;
  s.Step(20);
  EXPECT_EQ(shots.fired, afterRelease);
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(s.PlayerProviderInPlace());
  EXPECT_FALSE(s.PanelState()["triggering"]);
  // Loading left 29 in the magazine and each shot feeds one more round: 8 shots would leave 21.
  // This holds only while the magazine still has rounds to feed.
  EXPECT_EQ(s.GunState()["roundsInMagazine"].get<int>(), 29 - afterRelease);
}

// A hidden panel or locked buttons must never leave the trigger pulled.
TEST(SimulationPanel, FireIsReleasedWhenThePanelGoesAwayOrTheButtonsLock) {
  for (int variant = 0; variant < 2; ++variant) {
    // A fresh screen for each variant, so a trigger stuck in the first cannot affect the second.
    SimulationScreen s;
    s.Click(s.Panel()->loadBtn.Get());
    ASSERT_TRUE(s.Settle());
    s.Click(s.Panel()->fireModeSwitchBtn.Get());
    s.Step(12);
    s.Press(s.Panel()->fireBtn.Get());
    s.Step(4);
    // Confirms that the trigger is really held when the panel goes away or locks; otherwise there
    // would be nothing to release.
    ASSERT_TRUE(s.Simulator()->Busy());
    if (variant == 0) {
      // The finger is never lifted in this variant, so hiding the panel has to release the trigger
      // by itself.
      s.Panel()->Owner().SetActive(false);
      s.Step();
    } else {
      s.Panel()->DisableActionButtons = true;
      s.Step(2);
      EXPECT_FALSE(s.ButtonInteractable("reload"));
      EXPECT_FALSE(s.ButtonInteractable("switch"));
      s.Lift(s.Panel()->fireBtn.Get());
    }
    ASSERT_TRUE(s.Settle()) << variant;
    EXPECT_FALSE(s.Simulator()->Busy()) << variant;
    EXPECT_TRUE(s.PlayerProviderInPlace()) << variant;
    EXPECT_FALSE(s.Panel()->Triggering()) << variant;
  }
}

TEST(SimulationPanel, LockedActionButtonsStayDisabledEvenWhenTheSimulatorCouldAct) {
  SimulationScreen s;
  s.Panel()->DisableActionButtons = true;
  s.Step();
  // The simulator would allow loading, so the disabled buttons below can only come from the lock.
  ASSERT_TRUE(s.Simulator()->CanLoad());
  for (const char* name : {"fire", "reload", "load", "switch"}) EXPECT_FALSE(s.ButtonInteractable(name)) << name;
  // The touch lands on the disabled button all the same, and the empty bolt shows that it did
  // nothing.
  s.Click(s.Panel()->loadBtn.Get());
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(s.Bolt()->Loaded());
}

TEST(SimulationPanel, BuildWaitsForTheGunAndKeepsTheSpeedOfARefusedChange) {
  SimulationScreen s;
  // A recognisable speed: a refused change of mode must leave it at 0.5, while an accepted one
  // sets it back to 1.
  s.tw->GetTime().SetTimeScale(0.5f);
  // A finger holds the charging handle back: the gun is in transition.
  kx::Vec2 at = s.Drag(s.Bolt()->handle.Get(), {-1.2f, 0.0f}, 4, false);
  ASSERT_TRUE(s.Gun()->IsInTransition());
  EXPECT_FALSE(s.ButtonInteractable("build"));
  // Called directly because the disabled button would swallow a click; the handler has to refuse
  // on its own while the gun is in transition.
  s.Panel()->OnClickBuild();
  EXPECT_EQ(s.manager->CurrentMode(), Mode::SimulationMode);
  EXPECT_FLOAT_EQ(s.tw->GetTime().TimeScale(), 0.5f);
  s.Release(at);
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(s.ButtonInteractable("build"));
  s.Click(s.Panel()->BuildBtn());
  EXPECT_EQ(s.manager->CurrentMode(), Mode::BuildMode);
  EXPECT_FLOAT_EQ(s.tw->GetTime().TimeScale(), 1.0f);
  s.Step(20);
  EXPECT_FALSE(s.Panel()->Showing()) << "the panel leaves with simulation mode";
  // Returning through the manager instead of a button shows that the panel follows the mode,
  // whoever changes it.
  s.manager->SetCurrentMode(Mode::SimulationMode);
  s.Step(20);
  EXPECT_TRUE(s.Panel()->Showing());
}

TEST(SimulationPanel, ZoomInAndOutReturnsToTheComputedSize) {
  SimulationScreen s;
  // The size the workshop computes for a 4:3 screen (6.0), set after the zoom was created.
  const float computed = Build::LevelManager::CameraSizeFor(5.0f, 0.0f, 768.0f, 1024.0f, 1024.0f / 768.0f);
  ASSERT_NEAR(computed, 6.0f, 0.05f);
  // Changed after the zoom was created, so zooming out can return here only if the zoom does not
  // rely on a size remembered from its creation.
  s.Camera()->orthographicSize = computed;
  kx::Vec3 home = s.Camera()->Owner().GetTransform().LocalPosition();
  auto* button = s.Zoom()->buttonZoom.Get();
  s.Click(button);
  s.Step(4);
  // Zooming in takes 1.5 off the current size, so about 6.0 becomes 4.5.
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, computed - 1.5f);
  nlohmann::json zoom = SimulationScreen::StateOf(s.Zoom());
  EXPECT_TRUE(zoom["isZoomed"]);
  EXPECT_EQ(zoom["icon"], "ui/zoom_out");
  // Clicks within a quarter second, 8 frames, of the last one are ignored. With these frames the
  // second click comes 14 frames after the first and counts.
  s.Step(8);
  s.Click(button);
  s.Step(6);
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, computed);
  EXPECT_EQ(s.Camera()->Owner().GetTransform().LocalPosition(), home);
  zoom = SimulationScreen::StateOf(s.Zoom());
  EXPECT_FALSE(zoom["isZoomed"]);
  EXPECT_EQ(zoom["icon"], "ui/zoom_in");
}

TEST(SimulationPanel, ASecondZoomClickWithinAQuarterSecondIsIgnored) {
  SimulationScreen s;
  float computed = s.Camera()->orthographicSize;
  auto* button = s.Zoom()->buttonZoom.Get();
  s.Click(button);  // two frames of 1/32 s
  // Starts two frames, 1/16 s, after the first click. If it counted, it would zoom back out and
  // the camera would end at its normal size.
  s.Click(button);
  s.Step(6);
  EXPECT_TRUE(s.Zoom()->IsZoomed());
  EXPECT_FLOAT_EQ(s.Camera()->orthographicSize, computed - 1.5f);
}
