// A hostile player on the simulation screen: random presses, holds and releases of every
// panel button mixed with touches on the gun's parts, while a banner comes and goes. However it
// goes, the gun ends with the player's provider, at rest, the panel holds no trigger, and the
// un-zoomed camera has the size for the banner then showing. The long run:
//   test_ui --gtest_also_run_disabled_tests --gtest_filter='SimulationPanelSoak.DISABLED_*'
#include <cstdio>
#include <random>
#include <vector>

#include "ads/ads_manager.h"
#include "simulation_screen.h"

using simtest::SimulationScreen;

namespace {

void PanelSoak(int frames, unsigned seed) {
  SimulationScreen s;
  auto* panel = s.Panel();
  std::vector<kx::Component*> buttons = {panel->fireBtn.Get(), panel->reloadBtn.Get(), panel->loadBtn.Get(), panel->fireModeSwitchBtn.Get(),
                                         s.Zoom()->buttonZoom.Get()};
  std::vector<kx::SceneObject*> parts = {s.Bolt()->handle.Get(), s.Selector()->_touchableGO.Get(), s.GetTrigger()->_handle.Get()};
  std::mt19937 rng(seed);
  std::vector<bool> down(3, false);
  int bannerChanges = 0;
  for (int frame = 0; frame < frames; ++frame) {
    int finger = static_cast<int>(rng() % 3);
    int what = static_cast<int>(rng() % 10);
    auto& input = s.tw->GetInput();
    if (down[finger] && what < 4) {
      input.ReleaseFinger(finger, SimulationScreen::Centre(buttons[rng() % buttons.size()]));
      down[finger] = false;
    } else if (!down[finger] && what < 5) {
      input.PressFinger(finger, SimulationScreen::Centre(buttons[rng() % buttons.size()]));
      down[finger] = true;
    } else if (!down[finger] && what == 5) {
      input.PressFinger(finger, s.ScreenOf(parts[rng() % parts.size()]));
      down[finger] = true;
    } else if (down[finger] && what == 6) {
      input.MoveFinger(finger, input.PointerPosition() + kx::Vec2(static_cast<float>(rng() % 200) - 100.0f, 0.0f));
    } else if (what == 7 && rng() % 50 == 0) {
      panel->Owner().SetActive(!panel->Owner().ActiveSelf());
    } else if (what == 8 && rng() % 40 == 0) {
      AdsManager::Instance()->SetBannerShowing(!AdsManager::Instance()->IsBannerShowing());
      ++bannerChanges;
    }
    s.Step();
  }
  EXPECT_GT(bannerChanges, 0);
  for (int f = 0; f < 3; ++f)
    if (down[f]) s.tw->GetInput().ReleaseFinger(f, kx::Vec2(5.0f, 5.0f));
  if (!panel->Owner().ActiveSelf()) panel->Owner().SetActive(true);
  ASSERT_TRUE(s.Settle(800));
  EXPECT_TRUE(s.PlayerProviderInPlace());
  EXPECT_FALSE(s.Simulator()->Busy());
  EXPECT_FALSE(s.Gun()->IsInTransition());
  EXPECT_FALSE(panel->Triggering());
  // Still answers a touch: a rack by hand moves the bolt.
  s.Drag(s.Bolt()->handle.Get(), {-1.2f, 0.0f}, 4, false);
  EXPECT_GT(s.Bolt()->Normalized(), 0.9f);
  // The rifle at 1920 x 1080: 5 without a banner, 6 with one.
  CameraZoom* zoom = s.Zoom();
  s.Step(20);
  if (zoom->IsZoomed()) {
    zoom->OnClickZoom();
    s.Step(20);
  }
  EXPECT_FALSE(zoom->IsZoomed());
  EXPECT_NEAR(s.Camera()->orthographicSize, AdsManager::Instance()->IsBannerShowing() ? 6.0f : 5.0f, 1e-4f);
  std::printf("%d frames: %d banner changes\n", frames, bannerChanges);
}

}  // namespace

TEST(SimulationPanelSoak, RandomPressesNeverLeaveTheGunDeaf) { PanelSoak(4000, 1234); }

TEST(SimulationPanelSoak, DISABLED_HundredThousandFrames) { PanelSoak(100000, 99); }
