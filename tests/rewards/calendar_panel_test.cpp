// The calendar panel in the main menu: it opens on a waiting reward, a tap on today's tile
// collects it, Close hides the panel, and a later visit in the same session unlocks the next day.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/shell_fixture.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "rewards/game_reward_manager.h"
#include "rewards/game_reward_panel.h"
#include "rewards/game_reward_tile_ui.h"

namespace {

constexpr const char* kPanel = "Menu/RewardPanel";

// Tiles are named from 0 while days count from 1, so index 1 is the tile reading "DAY 2". Null
// when the object or its component is missing.
GameRewardTileUI* Tile(shelltest::Shell& s, int index) {
  kx::SceneObject* o = s.At(std::string(kPanel) + "/Window/Days/Day" + std::to_string(index));
  return o ? o->GetComponent<GameRewardTileUI>() : nullptr;
}
// A missing object counts as not shown, so a mistyped path would satisfy EXPECT_FALSE. Each path
// tested as hidden below is also found shown in the same test, which rules that out.
bool Shown(shelltest::Shell& s, const std::string& path) {
  kx::SceneObject* o = s.At(path);
  return o && o->ActiveInHierarchy();
}

TEST(DailyRewardPanel, OpensOnAWaitingRewardCollectsThroughTodaysTileAndClosesAfterwards) {
  kxtest::TempDir dir;
  shelltest::Shell s(dir.path);
  s->LoadScene("MainMenu");
  s.Step(30);
  ASSERT_TRUE(Shown(s, kPanel));
  EXPECT_TRUE(Shown(s, "Menu/TopBar/Rewards/Badge"));
  EXPECT_TRUE(Shown(s, std::string(kPanel) + "/Window/Collect"));
  EXPECT_FALSE(Shown(s, std::string(kPanel) + "/Window/Close"));
  ASSERT_NE(Tile(s, 0), nullptr);
  EXPECT_TRUE(Tile(s, 0)->Interactable());
  EXPECT_FALSE(Tile(s, 1)->Interactable());
  EXPECT_TRUE(Tile(s, 1)->IsLocked());
  EXPECT_EQ(Tile(s, 1)->DayText()->GetText(), "DAY 2");

  int unlocked = 0;
  kx::SceneObject* listener = s->CreateObject("Listener");
  // Counts collections: the tap on locked Day1 must leave it at 0, and the tap on Day0 must raise
  // it to exactly 1.
  GameRewardPanel::OnRewardUnlocked.Add(listener, [&] { ++unlocked; });
  s.Tap(std::string(kPanel) + "/Window/Days/Day1");  // locked: nothing happens
  EXPECT_EQ(unlocked, 0);
  s.Tap(std::string(kPanel) + "/Window/Days/Day0");
  EXPECT_EQ(unlocked, 1);
  EXPECT_TRUE(GameRewardManager::Rewards()[0]->Collected());
  EXPECT_TRUE(Shown(s, std::string(kPanel) + "/Window/Days/Day0/Collected"));
  EXPECT_FALSE(Shown(s, std::string(kPanel) + "/Window/Collect"));
  EXPECT_TRUE(Shown(s, std::string(kPanel) + "/Window/Close"));
  EXPECT_FALSE(Tile(s, 0)->Interactable());
  // The badge is checked one frame later, unlike the tile mark and the buttons, which are checked
  // straight after the tap.
  s.Step();
  EXPECT_FALSE(Shown(s, "Menu/TopBar/Rewards/Badge"));

  s.Tap(std::string(kPanel) + "/Window/Close");
  s.Step(20);
  EXPECT_FALSE(Shown(s, kPanel));

  // The next reward is day 2: 23 hours later nothing unlocks, a day later the menu's own check
  // in the same session unlocks it.
  s.clock.SetUtcTicks(s.clock.UtcTicks() + 23LL * 3600 * kx::kTicksPerSecond);
  // Loading the scene again in the same Shell is the later visit; the collected first day carries
  // over from the steps above.
  s->LoadScene("MainMenu");
  s.Step(30);
  EXPECT_FALSE(Shown(s, kPanel));
  EXPECT_FALSE(Tile(s, 1)->Interactable());
  // 23 + 1 makes 24 hours moved since the first visit, the point where day 2 must open.
  s.clock.SetUtcTicks(s.clock.UtcTicks() + 1LL * 3600 * kx::kTicksPerSecond);
  s->LoadScene("MainMenu");
  s.Step(30);
  ASSERT_TRUE(Shown(s, kPanel));
  EXPECT_TRUE(Tile(s, 1)->Interactable());
  // Collects through the button this time, not the tile, and the panel must then go away without a
  // tap on Close.
  s.Tap(std::string(kPanel) + "/Window/Collect");
  s.Step(20);
  EXPECT_TRUE(GameRewardManager::Rewards()[1]->Collected());
  EXPECT_FALSE(Shown(s, kPanel));
}

TEST(DailyRewardPanel, TheBackKeyClosesTheOpenPanel) {
  shelltest::Shell s;
  s->LoadScene("MainMenu");
  s.Step(30);
  ASSERT_TRUE(Shown(s, kPanel));
  s.Back();
  s.Step(20);
  EXPECT_FALSE(Shown(s, kPanel));
}

}  // namespace

namespace {

// Runs the menu over calendars of 1, 2 and 7 rewards. The days {1, 3} leave a gap, so the second
// tile must read "DAY 3": a label made from the tile's index would fail here.
TEST(DailyRewardPanel, MakesOneTileAFitDayForEachRewardOfTheCalendar) {
  struct Case {
    std::vector<int> days;
  };
  for (const Case& c : {Case{{1}}, Case{{1, 3}}, Case{{1, 2, 3, 4, 5, 6, 7}}}) {
    SCOPED_TRACE(c.days.size());
    kxtest::TempDir content;
    // The menu needs the rest of the content too, so the whole folder is copied and only the
    // calendar is replaced in the copy.
    std::filesystem::copy(KALVEX_CONTENT_DIR, content.path, std::filesystem::copy_options::recursive);
    nlohmann::json calendar = {{"_dailyRewards", nlohmann::json::array()}};
    for (int d : c.days) calendar["_dailyRewards"].push_back({{"_gunName", "Revolver"}, {"_icon", ""}, {"_day", d}, {"_gunID", "Revolver"}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the Shell reads it.
    std::ofstream(content.File("rewards/daily_rewards.json")) << calendar.dump();
    // Must exist before the Shell, so that messages logged during start and scene load are there
    // for the mismatch check.
    kx::LogCapture log;  // a calendar naming one gun on several days is an authoring error
    shelltest::Shell s("", 1024, 768, content.path);
    s->LoadScene("MainMenu");
    s.Step(30);
    kx::SceneObject* row = s.At(std::string(kPanel) + "/Window/Days");
    ASSERT_NE(row, nullptr);
    // Stops the test on a wrong count, since the loop below looks up one tile per day by index.
    ASSERT_EQ(row->Children().size(), c.days.size());
    EXPECT_FALSE(log.Contains(GameRewardPanel::kTileMismatch));
    kx::ui::Rect window = kx::ui::FindRect(*s.At(std::string(kPanel) + "/Window"))->WorldRect();
    for (std::size_t k = 0; k < c.days.size(); ++k) {
      ASSERT_NE(Tile(s, static_cast<int>(k)), nullptr);
      EXPECT_EQ(Tile(s, static_cast<int>(k))->DayText()->GetText(), "DAY " + std::to_string(c.days[k]));
      // Compares the left and right edges only, in the same world space as the window; a tile's
      // height and its overlap with neighbours are not checked.
      kx::ui::Rect r = kx::ui::FindRect(Tile(s, static_cast<int>(k))->Owner())->WorldRect();
      EXPECT_GE(r.x, window.x);
      EXPECT_LE(r.x + r.width, window.x + window.width);
    }
  }
}

}  // namespace
