// The level chooser driven by scripted taps and back presses on the shipped scene.
#include <gtest/gtest.h>

#include "app/game_manager.h"
#include "app/shell_fixture.h"
#include "engine/prefs/preference_store.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "range/level_chooser.h"
#include "range/level_tiles.h"
#include "storage/data_manager.h"
#include "storage/pref_manager_gs.h"
#include "storage/storage_context.h"

using shelltest::Shell;

namespace {

// Owns the data folder and the shell that runs on it. dir is declared first, so it is created
// before the shell and removed after it. The two arrows differ: c-> reaches the shell's own
// helpers such as Tap and Step, while (*c)-> goes through the shell to the engine below it, for
// Prefs or LoadScene.
struct Chooser {
  kxtest::TempDir dir;
  std::unique_ptr<Shell> s;
  void Open() {
    // The old shell is destroyed before the new one is built; a plain assignment would construct
    // the second while the first still held the same folder.
    s.reset();
    s = std::make_unique<Shell>(dir.path, 1280, 720);
    (*s)->LoadScene("LevelChooser");
    s->Step(3);
  }
  Chooser() { Open(); }
  Shell& operator*() { return *s; }
  Shell* operator->() { return s.get(); }
  std::string Text(const std::string& path) {
    kx::SceneObject* o = s->At(path);
    auto* t = o ? o->GetComponent<kx::ui::Text>() : nullptr;
    return t ? t->GetText() : "<none>";
  }
  // A missing object counts as inactive, as does one whose parent is switched off.
  bool Active(const std::string& path) {
    kx::SceneObject* o = s->At(path);
    return o && o->ActiveInHierarchy();
  }
  bool HasLastGroup() { return (*s)->Prefs().HasKey("lastLevelGroup"); }
};

TEST(LevelChooser, GroupsThenLevelsWithLocksStarsAndBackToTheWorkshop) {
  Chooser c;
  EXPECT_EQ(c.Text("Chooser/TopBar/Title"), "SELECT GROUP");
  EXPECT_EQ(c.Text("Chooser/Groups/Row/Group1/Name"), "Training Yard");
  EXPECT_EQ(c.Text("Chooser/Groups/Row/Group2/Name"), "") << "locked";
  EXPECT_TRUE(c.Active("Chooser/Groups/Row/Group2/Lock"));
  EXPECT_FALSE(c.Active("Chooser/Groups/Row/Group2/Gun"));
  EXPECT_TRUE(c.Active("Chooser/Groups/Row/Group3/Pro"));
  EXPECT_FALSE(c.HasLastGroup());

  c->Tap("Chooser/Groups/Row/Group2");  // locked: nothing happens
  EXPECT_EQ(c.Text("Chooser/TopBar/Title"), "SELECT GROUP");
  c->Tap("Chooser/Groups/Row/Group1");
  c->Step(2);
  EXPECT_EQ(c.Text("Chooser/TopBar/Title"), "SELECT LEVEL");
  // The chosen group is stored at once, which is what lets a later visit skip the group list;
  // stepping back to the groups removes the key again.
  EXPECT_EQ((*c)->Prefs().GetInt("lastLevelGroup", 0), 1);
  EXPECT_EQ(c.Text("Chooser/Levels/Mission"), "Training Yard");
  EXPECT_EQ(c.Text("Chooser/Levels/Scroll/Content/Level1/Back/Number"), "1");
  EXPECT_TRUE(c.Active("Chooser/Levels/Scroll/Content/Level2/Lock"));
  EXPECT_FALSE(c.Active("Chooser/Levels/Scroll/Content/Level2/Stars/S0"));

  c->Back();
  EXPECT_EQ(c.Text("Chooser/TopBar/Title"), "SELECT GROUP");
  EXPECT_FALSE(c.HasLastGroup());
  c->Back();
  c->Step(3);
  EXPECT_EQ(c->Scene(), "Build");
  EXPECT_FLOAT_EQ((*c)->GetTime().TimeScale(), 1.0f);
}

TEST(LevelChooser, StarsComeFromTheBestScoresAndTheLastGroupReopensAtItsScrollPosition) {
  Chooser c;
  // Training Yard 1: 242/362/482; a best of 400 is two stars. Level 2 opened with a best of 500.
  ASSERT_TRUE(PrefManagerGS::SaveTopScore(400, 1, 1));
  ASSERT_TRUE(PrefManagerGS::UnlockTheLevel(2, 1));
  ASSERT_TRUE(PrefManagerGS::SaveTopScore(500, 2, 1));
  ASSERT_TRUE(DataManagerGS::SetFloat("vsr1", 0.4f));
  (*c)->Prefs().SetInt("lastLevelGroup", 1);
  c.Open();
  EXPECT_EQ(c.Text("Chooser/TopBar/Title"), "SELECT LEVEL") << "the last group reopens";
  // Level 1's best of 400 lies between 362 and 482 and gives two stars, so the other three come
  // from level 2's best of 500.
  EXPECT_EQ(c.Text("Chooser/TopBar/Stars/Count"), "X 5");
  auto* tile = c->At("Chooser/Levels/Scroll/Content/Level1")->GetComponent<LevelUITileScript>();
  auto* s0 = c->At("Chooser/Levels/Scroll/Content/Level1/Stars/S1")->GetComponent<kx::ui::Image>();
  auto* s2 = c->At("Chooser/Levels/Scroll/Content/Level1/Stars/S2")->GetComponent<kx::ui::Image>();
  ASSERT_TRUE(tile && s0 && s2);
  EXPECT_EQ(s0->sprite, "range/star");
  EXPECT_EQ(s2->sprite, "range/star_empty");
  EXPECT_EQ(c.Text("Chooser/Levels/Scroll/Content/Level2/Back/Number"), "2");
  // Choosing a level remembers it and saves the list's position for the next visit.
  auto* scroll = c->At("Chooser/Levels/Scroll")->GetComponent<kx::ui::ScrollRect>();
  ASSERT_NE(scroll, nullptr);
  // The key written before reopening is removed, so finding it after the tap proves that choosing
  // the level saved it.
  ASSERT_TRUE(DataManagerGS::DeleteKey("vsr1"));
  // Read before the tap, because the tap changes the scene and the list goes with it.
  const float position = scroll->VerticalNormalizedPosition();
  c->Tap("Chooser/Levels/Scroll/Content/Level2");
  EXPECT_EQ(GameManager::Instance()->CurrentLevelGroupId(), 1);
  EXPECT_EQ(GameManager::Instance()->CurrentLevelNo(), 2);
  EXPECT_EQ(c->Scene(), "ShootingRange");
  EXPECT_TRUE(DataManagerGS::HasKey("vsr1"));
  EXPECT_FLOAT_EQ(DataManagerGS::GetFloat("vsr1", -1.0f), position);
}

TEST(LevelChooser, AnEmptyCatalogueShowsEmptyListsAndBackStillLeaves) {
  Chooser c;
  // The manager outlives a scene load, so the catalogue is emptied first and the chooser then
  // builds its lists from it when the scene is loaded again.
  GameManager::Instance()->SetLevelCatalogue({});
  (*c)->Prefs().SetInt("lastLevelGroup", 3);
  (*c)->LoadScene("LevelChooser");
  c->Step(3);
  EXPECT_EQ(c.Text("Chooser/Levels/Mission"), "");
  EXPECT_EQ(c.Text("Chooser/TopBar/Stars/Count"), "X 0");
  c->Back();
  c->Back();
  c->Step(3);
  EXPECT_EQ(c->Scene(), "Build");
}

}  // namespace
