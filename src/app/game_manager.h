#pragma once
// The application shell's persistent manager: what the next scene should load, the player's
// shell settings and the scene hand-overs.
#include <string>

#include "core/singleton.h"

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
  // The reward amount already recorded for a level; groupId -1 means the current group. With no
  // current group: 0, nothing written, and "Something Wrong" in the log.
  int GetRewardedAmount(int lvlNo, int groupId = -1) const;
  bool SetRewardedAmountToLevel(int rewardAmount, int lvlNo, int groupId = -1);

  void DumpState(nlohmann::json& state) const override;

 private:
  int GroupOrCurrent(int groupId) const;
  int currentLevelGroupId_ = -1;
  int currentLevelNo_ = 0;
};
