/*
 * Turns the daily-reward JSON into a list, checks the list against the weapon catalogue, and keeps
 * the collected flag of a reward in the player's preferences. FromJson deals with the shape of the
 * data and Check with its meaning, so Check expects a list that has already been read. Both gather
 * messages and carry on, which lets an author see several mistakes from one run.
 */
#include "rewards/game_rewards.h"

#include <algorithm>

#include "storage/pref_manager.h"

// The key is the reward's id plus "_collected", and SetCollected must build the same one. A reward
// with no saved flag reads as not collected.
bool GameReward::Collected() const { return PrefManager::GetBool(Id() + "_collected", false); }
void GameReward::SetCollected(bool collected) { PrefManager::SetBool(Id() + "_collected", collected); }

GameRewards GameRewards::FromJson(const kx::Json& json, const std::string& label, std::vector<std::string>& errors) {
  GameRewards out;
  if (!json.is_object() || !json.contains("_dailyRewards") || !json["_dailyRewards"].is_array()) {
    errors.push_back(label + ": needs a '_dailyRewards' list");
    return out;
  }
  int index = 0;
  for (const kx::Json& entry : json["_dailyRewards"]) {
    // The index moves on before the entry is checked, so messages give the position in the file:
    // if entry 0 is skipped, the next is still reported as [1].
    std::string where = label + ": _dailyRewards[" + std::to_string(index++) + "]";
    if (!entry.is_object()) {
      errors.push_back(where + ": must be an object");
      continue;
    }
    GameReward r;
    // A missing key keeps the field's default without a message. A value of the wrong type is
    // reported, but the entry is still kept.
    auto text = [&](const char* key, std::string& into) {
      if (!entry.contains(key)) return;
      if (entry[key].is_string()) into = entry[key].get<std::string>();
      else errors.push_back(where + ": '" + key + "' must be text");
    };
    text("_gunName", r._gunName);
    text("_icon", r._icon);
    text("_gunID", r._gunID);
    if (!entry.contains("_day") || !entry["_day"].is_number_integer()) {
      errors.push_back(where + ": '_day' must be a whole number");
      continue;
    }
    r._day = entry["_day"].get<int>();
    out._dailyRewards.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> GameRewards::Check(const std::set<std::string>& catalogueIds, const std::string& label,
                                            const std::map<std::string, LockDetails>* locks) const {
  std::vector<std::string> errors;
  std::set<int> days;
  std::set<std::string> guns;
  // 0 stands for no day seen yet. Days 3, 2, 5 leave 2 here, which fails the test after the loop.
  int lowest = 0;
  for (const GameReward& r : _dailyRewards) {
    std::string where = label + ": day " + std::to_string(r._day);
    if (r._day <= 0) errors.push_back(where + ": the day must be 1 or more");
    else if (!days.insert(r._day).second) errors.push_back(where + ": two rewards share this day");
    if (lowest == 0 || r._day < lowest) lowest = r._day;
    if (r._gunID.empty()) errors.push_back(where + ": '_gunID' is empty");
    else if (!catalogueIds.count(r._gunID)) errors.push_back(where + ": gun '" + r._gunID + "' is not in the catalogue");
    else if (!guns.insert(r._gunID).second) errors.push_back(where + ": gun '" + r._gunID + "' is already the reward of another day");
    else if (locks) {
      // A gun with no lock entry passes; one that has an entry needs both flags set.
      auto lock = locks->find(r._gunID);
      if (lock != locks->end() && !(lock->second.preLocked && lock->second.gameRewardLock))
        errors.push_back(where + ": gun '" + r._gunID + "' must be preLocked and gameRewardLock in the catalogue");
    }
  }
  if (!_dailyRewards.empty() && lowest > 1) errors.push_back(label + ": the first reward's day must be 1, not " + std::to_string(lowest));
  return errors;
}
