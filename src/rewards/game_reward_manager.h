#pragma once
// The daily-reward calendar at run time: which reward is locked, waiting or collected, and the
// one unlock per check once enough whole 24-hour periods (local-clock ticks) have passed since
// the last collection ("LastOpened"). Held by the ResourceManager and initialised at its start.
#include <cstdint>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "rewards/game_rewards.h"
#include "storage/pref_manager.h"

class GameRewardManager : public kx::Component, public IInitializable {
  KX_COMPONENT(GameRewardManager)
 public:
  static constexpr const char* kLastOpenedKey = "LastOpened";
  static constexpr const char* kRewardLockedPrefix = "RewardLocked_";
  static constexpr std::int64_t kTicksPerDay = 864000000000LL;

  // Authored: the calendar's content file, and testing aids that are not consulted.
  std::string _gameRewards = GameRewards::kDefaultPath;
  int _addedTestDays = 0;
  bool EnableTestAddDaysInEditor = false;

  static GameRewardManager* Instance() { return instance_.Get(); }

  bool Initialized() const override { return initialized_; }
  // Loads the calendar (once) and runs an unlock check.
  void Init() override;

  // The calendar ordered by ascending day (ties keep authored order); empty without an instance.
  static std::vector<GameReward*> Rewards();
  // The first reward neither collected nor locked, or null.
  static GameReward* GetTodayReward();
  static bool IsRewardAvailable(const IGameReward& reward);
  static bool IsRewardLocked(const IGameReward& reward);
  // Unlocks the reward's gun, marks the reward collected and stores LastOpened = now. False when
  // nothing waits, or when the gun's unlock could not be written (nothing changes then).
  static bool CollectTodayReward();
  // The reward before the first locked one; null when none is locked or the first is.
  static GameReward* GetLastUnlockReward();
  // Days of the reward minus those of the last unlocked one; 0 for a reward already unlocked.
  static int DaysLeftToUnlock(const IGameReward& reward);

  bool HasTodayReward() const { return GetTodayReward() != nullptr; }
  bool HasTodayOrFutureRewards() const;
  void UnLockReward(const IGameReward& reward);
  // Unlocks the next locked reward when nothing waits and the days since LastOpened allow it.
  // A LastOpened that is absent, damaged or in the future is first rewritten to now.
  void UnlockNextReardIfCan();
  DateTime LastOpened() const;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  void LoadCalendar();
  DateTime SettledLastOpened();

  static inline kx::Ref<GameRewardManager> instance_;
  GameRewards calendar_;
  bool loaded_ = false;
  bool initialized_ = false;
};
