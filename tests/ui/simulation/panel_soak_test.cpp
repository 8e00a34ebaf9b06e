// A hostile player on the simulation screen: random presses, holds and releases of every
// panel button mixed with touches on the gun's parts. However it goes, the gun ends with the
// player's provider, at rest, and the panel holds no trigger.
#include <random>
#include <vector>

#include "simulation_screen.h"

using simtest::SimulationScreen;

TEST(SimulationPanelSoak, RandomPressesNeverLeaveTheGunDeaf) {
  SimulationScreen s;
  auto* panel = s.Panel();
  std::vector<kx::Component*> buttons = {panel->fireBtn.Get(), panel->reloadBtn.Get(), panel->loadBtn.Get(), panel->fireModeSwitchBtn.Get(),
                                         s.Zoom()->buttonZoom.Get()};
  std::vector<kx::SceneObject*> parts = {s.Bolt()->handle.Get(), s.Selector()->_touchableGO.Get(), s.GetTrigger()->_handle.Get()};
  std::mt19937 rng(1234);
  std::vector<bool> down(3, false);
  for (int frame = 0; frame < 4000; ++frame) {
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
    }
    s.Step();
  }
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
}
