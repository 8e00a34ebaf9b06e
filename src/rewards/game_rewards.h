#pragma once
// The daily-reward calendar, a content data file:
// {"_dailyRewards": [{"_gunName", "_icon", "_day", "_gunID"}]}.
#include <set>
#include <string>
#include <vector>

#include "engine/content/json_fields.h"
#include "rewards/game_reward.h"

class GameRewards {
 public:
  static constexpr const char* kDefaultPath = "rewards/daily_rewards.json";

  std::vector<GameReward> _dailyRewards;

  // Reads the calendar; entries that cannot be read are skipped and reported in errors.
  static GameRewards FromJson(const kx::Json& json, const std::string& label, std::vector<std::string>& errors);
  // Authoring rules: days are positive and distinct, the first (lowest) day is 1, and every gun
  // id is one of catalogueIds.
  std::vector<std::string> Check(const std::set<std::string>& catalogueIds, const std::string& label) const;

  auto begin() const { return _dailyRewards.begin(); }
  auto end() const { return _dailyRewards.end(); }
};
