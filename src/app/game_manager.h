#pragma once
// The application shell's persistent manager: what the next scene should load, the player's
// shell settings and the scene hand-overs.
#include <string>
#include <vector>

#include "core/singleton.h"
#include "range/range_data.h"

class GameManager : public Singleton<GameManager> {
  KX_COMPONENT(GameManager)
 public:
  struct BuildLoadGunDetailsRecord {
    std::string gunId;  // catalogue id of the gun the workshop opens
  };
  struct SplashLoadDetailsRecord {
    bool forRevokeGdpr;  // the splash is shown again after consent was revoked
  };
  // Live for the process; written just before the scene that reads them is loaded.
  static inline BuildLoadGunDetailsRecord BuildLoadGunDetails;
  static inline SplashLoadDetailsRecord SplashLoadDetails{false};

  // Data-file settings "vibration", "music", "auto reload": true when the value is 1.
  static bool Vibration();
  static bool Music();
  static bool AutoReload();

  // Time scale 1; with the panel a paced load ("Loading...", no ads, extra delay 0.15),
  // otherwise the direct load. False when the load could not be started.
  static bool LoadScene(const std::string& scene, bool WithLoadingPanel);
  // Time scale 1, the gun to open, then "Build" directly.
  static bool LoadBuildScene(const std::string& gunId);
  static bool LoadSplashForGdpr(bool forRevokeConsent);

  // The level group and level chosen in the level chooser, by id and number (-1 and 0 while
  // none is chosen); the range's level data is looked up by them.
  int CurrentLevelGroupId() const { return currentLevelGroupId_; }
  int CurrentLevelNo() const { return currentLevelNo_; }
  void SetCurrentLevel(int groupId, int levelNo) {
    currentLevelGroupId_ = groupId;
    currentLevelNo_ = levelNo;
  }
  void SetCurrentLevelGroup(int groupId) { currentLevelGroupId_ = groupId; }
  const range::LevelGroup* CurrentLevelGroup() { return GetLevelGroup(currentLevelGroupId_); }
  const range::Level* CurrentLevel() { return GetLevel(currentLevelNo_, currentLevelGroupId_); }
  // With no current level (a range started on its own): level 1 of the first unlocked group,
  // logged. Null when the catalogue has no playable level.
  const range::Level* CurrentLevelOrFirst();

  // The range catalogue ("range/catalogue"), loaded on first use; groups by ascending id, the
  // first group of each id kept.
  const std::vector<range::LevelGroup>& LevelGroups();
  // Replaces the catalogue (tests and tools).
  void SetLevelCatalogue(range::LevelManagerScriptable catalogue);
  const range::LevelGroup* GetLevelGroup(int id);
  // groupId -1 means the current group; null when either is unknown.
  const range::Level* GetLevel(int lvlNo, int groupId = -1);
  // The level after lvlNo in the group, or null.
  const range::Level* GetNextLevel(int lvlNo, int groupId = -1) { return GetLevel(lvlNo + 1, groupId); }
  static int GetStarForPoints(const range::Level& lvl, int points);
  bool IsLevelGroupLocked(int lvlGroupId);
  bool IsLevelLocked(int levelId, int groupId = -1);
  // Marks level lvlNo unlocked and unlocks the next group once every level of this one is open
  // and its last level's best beats the one-star mark. A number past the group's last level
  // writes no level key but still runs the group check.
  void UnLockLevel(int lvlNo, int groupId = -1);
  void SetTheTopScore(int score, int lvlNo, int groupId = -1);
  int GetTopPointsForLevel(int lvlNo, int groupId = -1);
  // Stars of every level of every group by its best score.
  int GetAllStars();
  // The range's entry: the level chooser, loaded directly.
  static bool OpenLevelChooser() { return LoadScene("LevelChooser", false); }
  // The reward amount already recorded for a level; groupId -1 means the current group. With no
  // current group: 0, nothing written, and "Something Wrong" in the log.
  int GetRewardedAmount(int lvlNo, int groupId = -1) const;
  bool SetRewardedAmountToLevel(int rewardAmount, int lvlNo, int groupId = -1);

  void DumpState(nlohmann::json& state) const override;

 private:
  int GroupOrCurrent(int groupId) const;
  void CheckGroupUnlock(const range::LevelGroup& group);
  bool catalogueLoaded_ = false;
  std::vector<range::LevelGroup> levelGroups_;
  int currentLevelGroupId_ = -1;
  int currentLevelNo_ = 0;
};
