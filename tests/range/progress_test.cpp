// Range progress in the shared data store: locks, unlocks, top scores and stars through
// GameManager, and the range's DeleteAll leaving the workshop's records alone.
#include <gtest/gtest.h>

#include "app/game_manager.h"
#include "range/game_over_result.h"
#include "engine/scene/world.h"
#include "storage/data_manager.h"
#include "storage/pref_manager_gs.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

using kxtest::TempDir;
using kxtest::TestWorld;

namespace {

range::Level MakeLevel(int no, float s1, float s2, float s3) {
  range::Level l;
  l.levelDetails = {no, s1, s1, s2, s3};
  return l;
}

// Groups 1 and 2 of three levels each (thresholds 100/200/300), group 3 of one level.
range::LevelManagerScriptable ThreeGroups() {
  range::LevelManagerScriptable c;
  for (int id : {2, 1, 3}) {  // authored out of order; play order is by id
    range::LevelGroup g;
    g.id = id;
    g.isEnableDefault = id == 1;
    for (int n = 1; n <= (id == 3 ? 1 : 3); ++n) g.levels.push_back(MakeLevel(n, 100, 200, 300));
    c.levelgroups.push_back(g);
  }
  range::LevelGroup twin;  // a second group 1 is never reachable
  twin.id = 1;
  twin.groupName = "twin";
  c.levelgroups.push_back(twin);
  return c;
}

struct Range {
  TempDir dir;
  std::unique_ptr<TestWorld> w;
  GameManager* gm = nullptr;
  void Open() {
    gm = nullptr;
    w.reset();
    w = std::make_unique<TestWorld>(dir.path);
    StorageContext::Of(**w);
    gm = (*w)->CreateObject("GameManager")->AddComponent<GameManager>();
    gm->SetLevelCatalogue(ThreeGroups());
  }
  Range() { Open(); }
};

TEST(RangeProgress, FinishingLevelsUnlocksTheNextAndTheLastOneOpensTheNextGroupOnlyAboveStarOne) {
  Range r;
  GameManager& gm = *r.gm;
  ASSERT_EQ(gm.LevelGroups().size(), 3u);
  EXPECT_EQ(gm.LevelGroups()[0].id, 1);
  EXPECT_EQ(gm.GetLevelGroup(1)->groupName, "") << "the first group of an id wins";
  EXPECT_TRUE(gm.IsLevelLocked(1)) << "no current group";
  gm.SetCurrentLevelGroup(1);
  EXPECT_FALSE(gm.IsLevelLocked(1));
  EXPECT_TRUE(gm.IsLevelLocked(2));
  EXPECT_TRUE(gm.IsLevelGroupLocked(2));
  EXPECT_TRUE(gm.IsLevelLocked(1, 2)) << "level 1 of a locked group";

  gm.UnLockLevel(2);
  gm.UnLockLevel(3);
  EXPECT_EQ(DataManagerGS::GetInt("Gp1Lvl3", 0), 1);
  EXPECT_TRUE(gm.IsLevelGroupLocked(2)) << "no score on the last level yet";
  // The last level completed with exactly star 1: the group stays shut, and no key is written
  // for a level 4 that does not exist.
  gm.SetTheTopScore(100, 3);
  gm.UnLockLevel(4);
  EXPECT_FALSE(DataManagerGS::HasKey("Gp1Lvl4"));
  EXPECT_TRUE(gm.IsLevelGroupLocked(2));
  // A lower replay keeps the best; one point more opens the next group.
  gm.SetTheTopScore(40, 3);
  EXPECT_EQ(gm.GetTopPointsForLevel(3), 100);
  gm.SetTheTopScore(101, 3);
  gm.UnLockLevel(4);
  EXPECT_FALSE(gm.IsLevelGroupLocked(2));
  EXPECT_TRUE(gm.IsLevelGroupLocked(3));
  EXPECT_EQ(DataManagerGS::GetInt("TScGp1Lvl3", 0), 101);

  // The last group has no next group to open.
  PrefManagerGS::UnlockLevelGroup(3);
  gm.SetTheTopScore(500, 1, 3);
  gm.UnLockLevel(2, 3);
  EXPECT_FALSE(DataManagerGS::HasKey("Gp3Lvl2"));
  EXPECT_FALSE(DataManagerGS::HasKey("Gp4"));

  // Survives a restart of the game on the same data folder.
  r.Open();
  EXPECT_FALSE(r.gm->IsLevelLocked(3, 1));
  EXPECT_FALSE(r.gm->IsLevelGroupLocked(2));
  EXPECT_EQ(r.gm->GetTopPointsForLevel(3, 1), 101);
}

TEST(RangeProgress, StarsFollowTheThresholdsAndAddUpOverEveryGroup) {
  Range r;
  GameManager& gm = *r.gm;
  const range::Level& l = *gm.GetLevel(1, 1);
  struct {
    int points, stars;
  } cases[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {250, 2}, {300, 3}, {1000, 3}};
  for (auto c : cases) EXPECT_EQ(GameManager::GetStarForPoints(l, c.points), c.stars) << c.points;
  gm.SetTheTopScore(300, 1, 1);  // 3
  gm.SetTheTopScore(100, 2, 1);  // 1
  gm.SetTheTopScore(250, 1, 2);  // 2
  EXPECT_EQ(gm.GetAllStars(), 6);
}

TEST(RangeProgress, WithNoChosenLevelTheFirstUnlockedGroupsFirstLevelIsPlayed) {
  Range r;
  const range::Level* level = r.gm->CurrentLevelOrFirst();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(r.gm->CurrentLevelGroupId(), 1);
  EXPECT_EQ(level->levelDetails.levelNo, 1);
  r.gm->SetLevelCatalogue({});
  r.gm->SetCurrentLevel(-1, 0);
  EXPECT_EQ(r.gm->CurrentLevelOrFirst(), nullptr) << "an empty catalogue plays nothing";
}

TEST(RangeProgress, TheRangesDeleteAllKeepsTheWorkshopsRecords) {
  Range r;
  ASSERT_TRUE(DataManager::SetInt("locked_MagazineRifle", 1));
  ASSERT_TRUE(DataManager::SetInt("rwdgr1lv1", 10));
  ASSERT_TRUE(PrefManagerGS::UnlockTheLevel(2, 1));
  ASSERT_TRUE(PrefManagerGS::SaveTopScore(120, 1, 1));
  ASSERT_TRUE(DataManagerGS::SetFloat("vsr1", 0.4f));
  ASSERT_TRUE(DataManagerGS::DeleteAll());
  r.Open();
  EXPECT_EQ(DataManager::GetInt("locked_MagazineRifle", 0), 1);
  EXPECT_EQ(DataManager::GetInt("rwdgr1lv1", 0), 10);
  EXPECT_FALSE(DataManagerGS::HasKey("Gp1Lvl2"));
  EXPECT_FALSE(DataManagerGS::HasKey("TScGp1Lvl1"));
  EXPECT_FALSE(DataManagerGS::HasKey("vsr1"));
}

}  // namespace

namespace {

TEST(RangeGameOver, RecordsTheBestScoreUnlocksAndPaysOnlyTheRewardNotYetRecorded) {
  Range r;
  GameManager& gm = *r.gm;
  gm.SetCurrentLevel(1, 1);
  const range::Level& level = *gm.GetLevel(1);
  struct Run {
    float score;
    bool completed;
    int stars, shown, recorded, top;
    bool next;
  } runs[] = {
      {0, false, 0, 0, 0, 0, false},        // failed: nothing shown, nothing unlocked
      {150, true, 1, 5, 5, 150, true},      // first finish with one star
      {320.7f, true, 3, 15, 20, 320, true}, // three stars: the 15 not yet recorded
      {310, true, 3, 0, 20, 320, true},     // again three stars: no reward, best kept
  };
  for (const Run& run : runs) {
    range::GameOverResult res = range::RecordGameOver(gm, level, run.score);
    EXPECT_EQ(res.completed, run.completed) << run.score;
    EXPECT_EQ(res.Status(), run.completed ? "COMPLETED" : "FAILED");
    EXPECT_EQ(res.stars, run.stars) << run.score;
    EXPECT_EQ(res.rewardShown, run.shown) << run.score;
    EXPECT_EQ(gm.GetRewardedAmount(1), run.recorded) << run.score;
    EXPECT_EQ(res.topScore, run.top) << run.score;
    EXPECT_EQ(res.hasNextLevel, run.next) << run.score;
  }
  EXPECT_FALSE(gm.IsLevelLocked(2));
  // The group's last level: no next level, no key past the end, the next group by the check.
  gm.UnLockLevel(3);
  gm.SetCurrentLevel(1, 3);
  range::GameOverResult last = range::RecordGameOver(gm, *gm.GetLevel(3), 150);
  EXPECT_FALSE(last.hasNextLevel);
  EXPECT_FALSE(DataManagerGS::HasKey("Gp1Lvl4"));
  EXPECT_FALSE(gm.IsLevelGroupLocked(2));
}

}  // namespace
