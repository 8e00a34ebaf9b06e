// A hostile player from the splash on: taps on any button or anywhere, back presses, drags and
// trips to the background, at random. The game must never fail a step, leave the player behind
// the loading panel, or land on a scene that is not a game scene.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "app/scene_loader.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "shell_fixture.h"

namespace {

TEST(HostilePlayerSoak, RandomTapsBacksAndPausesNeverStrandThePlayer) {
  // The workshop's Range button leads on to the level chooser, which not every run reaches.
  const std::set<std::string> reached = {"Splash", "MainMenu", "Build"};
  std::set<std::string> scenes = reached;
  scenes.insert("LevelChooser");
  for (unsigned seed : {1u, 2u}) {
    kx::LogCapture log;
    kxtest::TempDir dir;
    shelltest::Shell s(dir.path, 1280, 720);
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    s->LoadScene("Splash");
    int covered = 0;
    std::set<std::string> visited;
    for (int frame = 0; frame < 1500; ++frame) {
      if (chance(8)) {
        // Buttons a tap at their centre would reach (not those under a panel or the cover).
        std::vector<kx::ui::Button*> buttons;
        for (kx::ui::Button* b : kx::ui::Button::ActiveButtons(*s)) {
          auto* rt = kx::ui::FindRect(b->Owner());
          kx::SceneObject* hit = rt ? s->System<kx::ui::UiSystem>().Raycast(rt->WorldRect().Center()).object : nullptr;
          if (hit && hit->IsChildOf(&b->Owner())) buttons.push_back(b);
        }
        kx::Vec2 at(static_cast<float>(rng() % 1280), static_cast<float>(rng() % 720));
        if (!buttons.empty() && chance(80))
          if (auto* rt = kx::ui::FindRect(buttons[rng() % buttons.size()]->Owner())) at = rt->WorldRect().Center();
        s->GetInput().PressFinger(0, at);
        s.Step();
        if (chance(30)) {
          s->GetInput().MoveFinger(0, at + kx::Vec2(static_cast<float>(rng() % 200) - 100.0f, 0.0f));
          s.Step();
        }
        s->GetInput().ReleaseFinger(0, at);
      } else if (chance(2)) {
        s->GetInput().PressKey(kx::Key::Back);
        s.Step();
        s->GetInput().ReleaseKey(kx::Key::Back);
      } else if (chance(1)) {
        s->SetApplicationPaused(true);
        s->SetApplicationPaused(false);
      }
      s.Step();
      visited.insert(s.Scene());
      ASSERT_TRUE(scenes.count(s.Scene())) << "seed " << seed << ": scene '" << s.Scene() << "'";
      LoadingPanel* panel = s.Panel();
      SceneLoader* loader = SceneLoader::Instance();
      bool stranded = panel && panel->Owner().ActiveSelf() && loader && !loader->IsLoading() && !panel->ContinueShown();
      covered = stranded ? covered + 1 : 0;
      ASSERT_LT(covered, 45) << "seed " << seed << ": behind the loading panel with nothing to tap at frame " << frame;
    }
    visited.erase("LevelChooser");
    EXPECT_EQ(visited, reached) << "seed " << seed;  // the soak reaches the splash, menu and workshop
    for (const auto& e : log.Entries()) {
      if (e.level != kx::LogLevel::Error) continue;
      EXPECT_EQ(e.message.find(" failed"), std::string::npos) << "seed " << seed << ": " << e.message;
      EXPECT_EQ(e.message.find("Something Wrong"), std::string::npos) << "seed " << seed << ": " << e.message;
    }
  }
}

}  // namespace
