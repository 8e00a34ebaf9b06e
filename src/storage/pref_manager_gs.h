#pragma once
// The shooting range's progress keys in the range store (DataManagerGS), all integers in
// decimal text: "Gp<g>Lvl<n>" level unlocked, "Gp<g>" group unlocked, "TScGp<g>Lvl<n>" best score.
#include <string>

class PrefManagerGS {
 public:
  static constexpr const char* topScoreStr = "TSc";
  static constexpr const char* groupPrefixStr = "Gp";
  static constexpr const char* levelPrefixStr = "Lvl";

  static std::string GetStrForLevel(int levelId, int groupId);
  // 0 when none is stored.
  static int GetTopScore(int lvlNo, int groupId);
  // Written only when score is greater than the stored best; false when a write failed.
  static bool SaveTopScore(int score, int lvlNo, int groupId);
  // Level 1 is never locked; any other level is locked unless its key holds a non-zero value.
  static bool IsLevelLocked(int lvlNo, int groupId);
  static bool UnlockTheLevel(int lvlNo, int groupId);
  static bool IsLevelGroupLocked(int groupId);
  static bool UnlockLevelGroup(int groupId);
};
