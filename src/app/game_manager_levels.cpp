// GameManager's range levels: the catalogue, locks, unlocks, top scores and stars.
#include <algorithm>
#include <set>

#include "app/game_manager.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "storage/pref_manager_gs.h"

// Keeps the range catalogue and answers which levels are open, what was scored and how many stars
// that earns. The catalogue is read on the first call to LevelGroups, and the lookups go through
// that call, so no separate loading step is needed. Locks and scores live in PrefManagerGS, keyed
// by level number and group id, while the catalogue supplies the star marks and the order of
// groups. UnLockLevel opens a level and then lets CheckGroupUnlock decide whether the next group
// opens too.
const std::vector<range::LevelGroup>& GameManager::LevelGroups() {
  if (!catalogueLoaded_) {
    kx::ContentStore& content = GetWorld().Content();
    auto read = [&content](const std::string& name, std::string* error) { return content.ReadJson(name + ".json", error); };
    SetLevelCatalogue(range::LoadRangeCatalogue(read, nullptr));
    if (levelGroups_.empty()) kx::Log::Error("GameManager: the range catalogue has no level groups");
  }
  return levelGroups_;
}

// Rebuilds the vector, so LevelGroup and Level pointers handed out earlier are invalid afterwards.
// Setting the loaded flag also keeps LevelGroups from reading the content file over a catalogue
// given here.
void GameManager::SetLevelCatalogue(range::LevelManagerScriptable catalogue) {
  levelGroups_.clear();
  std::set<int> ids;
  // The insert fails for an id already seen, so groups with ids 2, 1, 2 end up as 1 and the first
  // 2.
  for (range::LevelGroup& g : catalogue.levelgroups)
    if (ids.insert(g.id).second) levelGroups_.push_back(std::move(g));
  std::stable_sort(levelGroups_.begin(), levelGroups_.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  catalogueLoaded_ = true;
}

const range::LevelGroup* GameManager::GetLevelGroup(int id) {
  for (const range::LevelGroup& g : LevelGroups())
    if (g.id == id) return &g;
  return nullptr;
}

const range::Level* GameManager::GetLevel(int lvlNo, int groupId) {
  const range::LevelGroup* group = GetLevelGroup(groupId == -1 ? currentLevelGroupId_ : groupId);
  return group ? group->GetLevel(lvlNo) : nullptr;
}

const range::Level* GameManager::CurrentLevelOrFirst() {
  if (const range::Level* level = CurrentLevel()) return level;
  for (const range::LevelGroup& g : LevelGroups()) {
    if (IsLevelGroupLocked(g.id) || !g.GetLevel(1)) continue;
    kx::Log::Info("GameManager: no level chosen; playing level 1 of group " + std::to_string(g.id));
    // Stores the choice, so later calls that leave the group at -1 refer to the same group.
    SetCurrentLevel(g.id, 1);
    return CurrentLevel();
  }
  kx::Log::Error("GameManager: no playable range level");
  return nullptr;
}

// Tests the highest mark first, and reaching a mark is enough. With marks of 100, 200 and 300, 200
// points give two stars and 199 give one.
int GameManager::GetStarForPoints(const range::Level& lvl, int points) {
  const auto& d = lvl.levelDetails;
  const float p = static_cast<float>(points);
  if (p >= d.minPointsForStar3) return 3;
  if (p >= d.minPointsForStar2) return 2;
  if (p >= d.minPointsForStar1) return 1;
  return 0;
}

bool GameManager::IsLevelGroupLocked(int lvlGroupId) {
  const range::LevelGroup* group = GetLevelGroup(lvlGroupId);
  if (!group) return true;
  if (group->isEnableDefault) return false;
  return PrefManagerGS::IsLevelGroupLocked(lvlGroupId);
}

// With no group to look in, the level counts as locked. A locked group locks its levels whatever
// their own keys say.
bool GameManager::IsLevelLocked(int levelId, int groupId) {
  if (groupId == -1) groupId = currentLevelGroupId_;
  if (groupId < 0) return true;
  if (IsLevelGroupLocked(groupId)) return true;
  return PrefManagerGS::IsLevelLocked(levelId, groupId);
}

void GameManager::UnLockLevel(int lvlNo, int groupId) {
  if (groupId == -1) groupId = currentLevelGroupId_;
  const range::LevelGroup* group = GetLevelGroup(groupId);
  if (!group) return;
  if (group->ContainsLevel(lvlNo)) {
    // A level that is already open ends the call here, without the group check. In a group of
    // levels 1 to 5, asking for level 6 skips this block and goes straight to that check.
    if (!PrefManagerGS::IsLevelLocked(lvlNo, groupId)) return;
    PrefManagerGS::UnlockTheLevel(lvlNo, groupId);
  }
  CheckGroupUnlock(*group);
}

void GameManager::CheckGroupUnlock(const range::LevelGroup& group) {
  if (group.levels.empty()) return;
  for (const range::Level& l : group.levels)
    if (PrefManagerGS::IsLevelLocked(l.levelDetails.levelNo, group.id)) return;
  const auto& groups = LevelGroups();
  auto at = std::find_if(groups.begin(), groups.end(), [&](const range::LevelGroup& g) { return g.id == group.id; });
  // The next group is the next one in the sorted list, not id plus one: with ids 1 and 4,
  // finishing group 1 opens group 4. The last group has nothing to open.
  if (at == groups.end() || at + 1 == groups.end()) return;
  // The number of levels serves as the number of the last level, so this relies on levels being
  // numbered from 1 without gaps and stored in that order.
  const int top = PrefManagerGS::GetTopScore(static_cast<int>(group.levels.size()), group.id);
  // The score must be above the mark, unlike in GetStarForPoints: with a mark of 100, a best of
  // 100 earns the star but leaves the next group locked.
  if (static_cast<float>(top) > group.levels.back().levelDetails.minPointsForStar1) PrefManagerGS::UnlockLevelGroup((at + 1)->id);
}

void GameManager::SetTheTopScore(int score, int lvlNo, int groupId) {
  if (groupId == -1) groupId = currentLevelGroupId_;
  if (groupId < 0) {
    kx::Log::Error("Something Wrong: no current level group for the top score");
    return;
  }
  PrefManagerGS::SaveTopScore(score, lvlNo, groupId);
}

int GameManager::GetTopPointsForLevel(int lvlNo, int groupId) {
  if (groupId == -1) groupId = currentLevelGroupId_;
  return groupId < 0 ? 0 : PrefManagerGS::GetTopScore(lvlNo, groupId);
}

int GameManager::GetAllStars() {
  int stars = 0;
  for (const range::LevelGroup& g : LevelGroups())
    for (const range::Level& l : g.levels) stars += GetStarForPoints(l, PrefManagerGS::GetTopScore(l.levelDetails.levelNo, g.id));
  return stars;
}
