/*
 * Builds a small content folder and a device state, then starts a world over them as an
 * application launch would. A Device keeps the folders and clock settings between launches, and
 * each Start copies those settings into its own clock before creating its world. To play a later
 * launch, let the Start end, change the Device's time and construct another Start on it. The
 * Device must outlive its Starts, whose worlds work in its folders.
 */
#pragma once
// Application starts over one data folder with a device clock the test moves: each start is a
// new world whose ResourceManager initialises the calendar of a small test content folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/scene/world.h"
#include "rewards/game_reward_manager.h"
#include "storage/resource_manager.h"
#include "storage/storage_context.h"
#include "support/test_world.h"

namespace rewardtest {

inline constexpr std::int64_t kHour = 3600LL * kx::kTicksPerSecond;
inline constexpr std::int64_t kDay = 24 * kHour;

// Content with guns G1..G7 (daily-reward locked) and the calendar given as JSON.
inline void WriteContent(const kxtest::TempDir& content, const std::string& calendar) {
  std::string guns = "{\"gunDetailsList\": [";
  for (int i = 1; i <= 7; ++i) {
    if (i > 1) guns += ",";
    guns += "{\"_name\": \"Gun " + std::to_string(i) + "\", \"_id\": \"G" + std::to_string(i) +
            "\", \"GunTemplate\": \"\", \"_lockDetails\": {\"preLocked\": true, \"gameRewardLock\": true}}";
  }
  guns += "]}";
  content.Write("catalogue/guns.json", guns);
  content.Write("rewards/daily_rewards.json", calendar);
}

// Guns go by position, not by day: Calendar({1, 3}) gives day 1 to G1 and day 3 to G2. The
// catalogue ends at G7, so an eighth entry would name a gun it lacks.
inline std::string Calendar(const std::vector<int>& days) {
  std::string s = "{\"_dailyRewards\": [";
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i) s += ",";
    s += "{\"_gunName\": \"Gun\", \"_day\": " + std::to_string(days[i]) + ", \"_gunID\": \"G" + std::to_string(i + 1) + "\"}";
  }
  return s + "]}";
}

struct Device {
  kxtest::TempDir content, data;
  std::int64_t utc = 639028224000000000LL;  // 2026-01-01 00:00 UTC
  double localOffsetHours = 0.0;
  explicit Device(const std::vector<int>& days) { WriteContent(content, Calendar(days)); }
};

struct Start {
  explicit Start(Device& device) {
    clock.SetUtcTicks(device.utc);
    clock.SetLocalOffsetHours(device.localOffsetHours);
    kx::WorldOptions options;
    options.clock = &clock;
    options.contentDir = device.content.path;
    options.dataDir = device.data.path;
    world = std::make_unique<kx::World>(options);
    StorageContext::Of(*world);
    auto dormant = world->NewDormant("ResourceManager");
    auto* calendar = dormant->AddComponent<GameRewardManager>();
    auto* resources = dormant->AddComponent<ResourceManager>();
    // Set while the object is still dormant, so the link is in place when Spawn brings it to life.
    resources->_dailyRewadManager = calendar;
    world->Spawn(std::move(dormant), nullptr, false);
    manager = calendar;
  }
  ~Start() { world->Step(0.02f); }

  // Day of today's reward, 0 when none waits.
  int Today() const {
    GameReward* r = GameRewardManager::GetTodayReward();
    return r ? r->Day() : 0;
  }
  GameReward* Reward(int day) const {
    for (GameReward* r : GameRewardManager::Rewards())
      if (r->Day() == day) return r;
    return nullptr;
  }
  // An unknown id also gives false, so false alone does not prove the gun is locked.
  bool GunUnlocked(const std::string& id) const {
    IGunDetails* gun = ResourceManager::Instance()->GetGunForId(id);
    return gun && !gun->Locked();
  }

  // Declared before the world, which holds its address, so it is destroyed after it.
  kx::ManualClock clock;
  std::unique_ptr<kx::World> world;
  GameRewardManager* manager = nullptr;
};

}  // namespace rewardtest
