#pragma once
// The daily-reward calendar, a content data file:
// {"_dailyRewards": [{"_gunName", "_icon", "_day", "_gunID"}]}.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/content/json_fields.h"
#include "rewards/game_reward.h"
#include "storage/items.h"

class GameRewards {
 public:
  static constexpr const char* kDefaultPath = "rewards/daily_rewards.json";

  std::vector<GameReward> _dailyRewards;

  // Reads the calendar; entries that cannot be read are skipped and reported in errors.
  static GameRewards FromJson(const kx::Json& json, const std::string& label, std::vector<std::string>& errors);
  // Authoring rules: days are positive and distinct, the first (lowest) day is 1, every gun id
  // is one of catalogueIds and is named once; with the catalogue's locks, every reward gun starts
  // locked behind a daily reward (preLocked and gameRewardLock), or collecting it would give
  // nothing.
  std::vector<std::string> Check(const std::set<std::string>& catalogueIds, const std::string& label,
                                 const std::map<std::string, LockDetails>* locks = nullptr) const;

  auto begin() const { return _dailyRewards.begin(); }
  auto end() const { return _dailyRewards.end(); }
};
