// A hostile player on the level chooser: random taps on buttons or anywhere, drags and back
// presses. The chooser's title always matches the list on show, "lastLevelGroup" is stored
// exactly while a level list shows, only unlocked levels start the range, and Back always gets
// the player out to the workshop.
#include <gtest/gtest.h>

#include <random>

#include "app/game_manager.h"
#include "app/shell_fixture.h"
#include "engine/prefs/preference_store.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace {

TEST(LevelChooserSoak, RandomTapsDragsAndBacksNeverStrandThePlayer) {
  for (unsigned seed : {1u, 2u}) {
    kxtest::TempDir dir;
    shelltest::Shell s(dir.path, 1280, 720);
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    s->LoadScene("LevelChooser");
    s.Step(2);
    int visits = 0;
    for (int frame = 0; frame < 900; ++frame) {
      if (s.Scene() != "LevelChooser") {
        // Out to the workshop by Back, or into the range by a tile: only an unlocked level plays.
        ASSERT_TRUE(s.Scene() == "Build" || s.Scene() == "ShootingRange") << "seed " << seed << ": " << s.Scene();
        if (s.Scene() == "ShootingRange") {
          GameManager* gm = GameManager::Instance();
          EXPECT_FALSE(gm->IsLevelLocked(gm->CurrentLevelNo(), gm->CurrentLevelGroupId())) << "seed " << seed;
        } else {
          ++visits;
        }
        s->LoadScene("LevelChooser");
        s.Step(2);
        continue;
      }
      if (chance(10)) {
        auto buttons = kx::ui::Button::ActiveButtons(*s);
        kx::Vec2 at(static_cast<float>(rng() % 1280), static_cast<float>(rng() % 720));
        if (!buttons.empty() && chance(80))
          if (auto* rt = kx::ui::FindRect(buttons[rng() % buttons.size()]->Owner())) at = rt->WorldRect().Center();
        s->GetInput().PressFinger(0, at);
        s.Step();
        if (chance(40)) {
          s->GetInput().MoveFinger(0, at + kx::Vec2(0.0f, static_cast<float>(rng() % 400) - 200.0f));
          s.Step();
        }
        s->GetInput().ReleaseFinger(0, at);
      } else if (chance(3)) {
        s->GetInput().PressKey(kx::Key::Back);
        s.Step();
        s->GetInput().ReleaseKey(kx::Key::Back);
      }
      s.Step();
      if (s.Scene() != "LevelChooser") continue;
      kx::SceneObject* levels = s.At("Chooser/Levels");
      kx::SceneObject* title = s.At("Chooser/TopBar/Title");
      ASSERT_TRUE(levels && title);
      const bool showingLevels = levels->ActiveInHierarchy();
      EXPECT_NE(s.At("Chooser/Groups")->ActiveInHierarchy(), showingLevels) << "seed " << seed << " frame " << frame;
      EXPECT_EQ(title->GetComponent<kx::ui::Text>()->GetText(), showingLevels ? "SELECT LEVEL" : "SELECT GROUP");
      EXPECT_EQ(s->Prefs().HasKey("lastLevelGroup"), showingLevels) << "seed " << seed << " frame " << frame;
    }
    EXPECT_GT(visits, 0) << "seed " << seed << ": Back reaches the workshop";
    // At most two presses leave: level list -> group list -> workshop.
    s->LoadScene("LevelChooser");
    s.Step(2);
    for (int press = 0; press < 2 && s.Scene() == "LevelChooser"; ++press) {
      s.Back();
      s.Step(2);
    }
    EXPECT_EQ(s.Scene(), "Build") << "seed " << seed;
  }
}

}  // namespace
