/*
 * Builds the shooting range's progress keys and reads or writes them through DataManagerGS. A
 * missing entry reads as 0, which means locked for a level or group and no score for a best score.
 */
#include "storage/pref_manager_gs.h"

#include "storage/data_manager.h"
#include "storage/number_text.h"

// The level argument comes first but the group leads the key: level 5 of group 2 gives "Gp2Lvl5".
std::string PrefManagerGS::GetStrForLevel(int levelId, int groupId) {
  return groupPrefixStr + storage::FormatInt(groupId) + levelPrefixStr + storage::FormatInt(levelId);
}

int PrefManagerGS::GetTopScore(int lvlNo, int groupId) { return DataManagerGS::GetInt(topScoreStr + GetStrForLevel(lvlNo, groupId), 0); }

bool PrefManagerGS::SaveTopScore(int score, int lvlNo, int groupId) {
  // A score that is no better needs no write and still counts as success.
  if (score <= GetTopScore(lvlNo, groupId)) return true;
  return DataManagerGS::SetInt(topScoreStr + GetStrForLevel(lvlNo, groupId), score);
}

bool PrefManagerGS::IsLevelLocked(int lvlNo, int groupId) {
  if (lvlNo == 1) return false;
  return DataManagerGS::GetInt(GetStrForLevel(lvlNo, groupId), 0) == 0;
}

bool PrefManagerGS::UnlockTheLevel(int lvlNo, int groupId) { return DataManagerGS::SetInt(GetStrForLevel(lvlNo, groupId), 1); }

bool PrefManagerGS::IsLevelGroupLocked(int groupId) { return DataManagerGS::GetInt(groupPrefixStr + storage::FormatInt(groupId), 0) == 0; }

bool PrefManagerGS::UnlockLevelGroup(int groupId) { return DataManagerGS::SetInt(groupPrefixStr + storage::FormatInt(groupId), 1); }
