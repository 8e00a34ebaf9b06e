/*
 * Runs the reward calendar from three stored facts: a locked flag and a collected flag per reward,
 * and the time of the last collection. `Init` loads the calendar and unlocks at most one reward.
 * Collecting that reward stamps the time from which the next unlock is counted. The static queries
 * work through the current instance's calendar but read the flags from the preference store at
 * each call, so no state has to be kept in step.
 */
#include "rewards/game_reward_manager.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "storage/global_handler.h"
#include "storage/guns_scriptable.h"
#include "storage/resource_manager.h"

KX_REGISTER_COMPONENT(GameRewardManager);

void GameRewardManager::VisitFields(kx::FieldVisitor& v) {
  v("_gameRewards", _gameRewards);
  v("_addedTestDays", _addedTestDays);
  v("EnableTestAddDaysInEditor", EnableTestAddDaysInEditor);
}

// Parses the calendar into a local copy and leaves `calendar_` alone. An unreadable gun catalogue
// is reported as an error, and the check still runs with no known guns.
void GameRewardManager::Validate(kx::ValidationReport& report) {
  kx::ContentStore& content = GetWorld().Content();
  std::string error;
  auto doc = content.ReadJson(_gameRewards, &error);
  if (!doc) {
    report.Error("_gameRewards: " + error);
    return;
  }
  std::vector<std::string> errors;
  GameRewards calendar = GameRewards::FromJson(*doc, content.PathOf(_gameRewards), errors);
  std::set<std::string> ids;
  std::map<std::string, LockDetails> locks;
  if (auto catalogue = content.ReadJson(GunsScriptable::kDefaultPath, &error)) {
    for (const GunDetails& gun : GunsScriptable::FromJson(*catalogue, nullptr, content.PathOf(GunsScriptable::kDefaultPath)).gunDetailsList) {
      ids.insert(gun.Id());
      locks.emplace(gun.Id(), gun.GetLockDetails());
    }
  } else {
    errors.push_back(error);
  }
  for (auto& e : calendar.Check(ids, content.PathOf(_gameRewards), &locks)) errors.push_back(e);
  for (const auto& e : errors) report.Error(e);
}

void GameRewardManager::OnCreate() {
  // The first instance created holds the slot until another one runs `Init`, which takes it over
  // unconditionally.
  if (!instance_) instance_.Reset(this);
}

void GameRewardManager::OnDestroy() {
  if (instance_ == this) instance_.Reset();
}

void GameRewardManager::LoadCalendar() {
  if (loaded_) return;
  // Set before the read, so a failed load is not retried and the calendar stays empty.
  loaded_ = true;
  kx::ContentStore& content = GetWorld().Content();
  std::string error;
  auto doc = content.ReadJson(_gameRewards, &error);
  if (!doc) {
    kx::Log::Error("GameRewardManager: " + error);
    return;
  }
  std::vector<std::string> errors;
  calendar_ = GameRewards::FromJson(*doc, content.PathOf(_gameRewards), errors);
  for (const auto& e : errors) kx::Log::Error("GameRewardManager: " + e);
}

void GameRewardManager::Init() {
  // Must come first: the unlock check reads the calendar through the static `Rewards`, which
  // yields nothing without an instance.
  instance_.Reset(this);
  LoadCalendar();
  UnlockNextReardIfCan();
  initialized_ = true;
}

std::vector<GameReward*> GameRewardManager::Rewards() {
  std::vector<GameReward*> out;
  GameRewardManager* self = Instance();
  if (!self) return out;
  // These point into the calendar itself, so they must not outlive this instance. Sorting the
  // pointers leaves the authored order untouched.
  for (GameReward& r : self->calendar_._dailyRewards) out.push_back(&r);
  std::stable_sort(out.begin(), out.end(), [](const GameReward* a, const GameReward* b) { return a->Day() < b->Day(); });
  return out;
}

bool GameRewardManager::IsRewardLocked(const IGameReward& reward) {
  // A reward with no stored flag counts as locked, so a new calendar starts fully locked.
  return PrefManager::GetBool(kRewardLockedPrefix + reward.Id(), true);
}

void GameRewardManager::UnLockReward(const IGameReward& reward) { PrefManager::SetBool(kRewardLockedPrefix + reward.Id(), false); }

GameReward* GameRewardManager::GetTodayReward() {
  for (GameReward* r : Rewards())
    if (!r->Collected() && !IsRewardLocked(*r)) return r;
  return nullptr;
}

bool GameRewardManager::IsRewardAvailable(const IGameReward& reward) {
  GameReward* today = GetTodayReward();
  return today && today->Id() == reward.Id();
}

bool GameRewardManager::HasTodayOrFutureRewards() const {
  for (GameReward* r : Rewards())
    if (!r->Collected()) return true;
  return false;
}

GameReward* GameRewardManager::GetLastUnlockReward() {
  auto rewards = Rewards();
  for (std::size_t j = 0; j < rewards.size(); ++j)
    if (IsRewardLocked(*rewards[j])) return j == 0 ? nullptr : rewards[j - 1];
  return nullptr;
}

// Compares day numbers and not elapsed time: with day 3 the last unlocked, day 5 gives 2. With
// nothing unlocked the base is 0, so day 1 gives 1.
int GameRewardManager::DaysLeftToUnlock(const IGameReward& reward) {
  if (!IsRewardLocked(reward)) return 0;
  GameReward* last = GetLastUnlockReward();
  return reward.Day() - (last ? last->Day() : 0);
}

// The gun is unlocked before the reward is marked, so a failed write leaves the reward waiting and
// it can be collected again. A gun that is not found does not stop the collection, because an
// uncollected reward would hold back later unlocks.
bool GameRewardManager::CollectTodayReward() {
  GameReward* today = GetTodayReward();
  if (!today) return false;
  ResourceManager* resources = ResourceManager::Instance();
  IGunDetails* gun = resources && resources->Started() ? resources->GetGunForId(today->GunId()) : nullptr;
  if (!gun) {
    kx::Log::Error("Something Wrong: the reward of day " + today->Id() + " names gun '" + today->GunId() +
                   "', which is not in the catalogue; it is marked collected");
  } else if (!GlobalHandler::SetItemLocked(*gun, false)) {
    kx::Log::Error("GameRewardManager: the unlock of gun '" + today->GunId() + "' was not written; the reward still waits");
    return false;
  }
  today->SetCollected(true);
  // Restarts the wait for the next reward.
  PrefManager::SetTime(kLastOpenedKey, PrefManager::Now());
  return true;
}

// Reads a damaged value as now without repairing it; `SettledLastOpened` is the one that rewrites
// the store.
DateTime GameRewardManager::LastOpened() const {
  try {
    return PrefManager::GetTime(kLastOpenedKey);
  } catch (const FormatError&) {
    return PrefManager::Now();
  }
}

DateTime GameRewardManager::SettledLastOpened() {
  DateTime now = PrefManager::Now();
  if (!PrefManager::HasKey(kLastOpenedKey)) {
    PrefManager::SetTime(kLastOpenedKey, now);
    return now;
  }
  DateTime last;
  try {
    last = PrefManager::GetTime(kLastOpenedKey);
  } catch (const FormatError& e) {
    kx::Log::Warning(std::string("GameRewardManager: ") + e.what() + "; \"LastOpened\" is treated as absent and rewritten");
    PrefManager::SetTime(kLastOpenedKey, now);
    return now;
  }
  // A future time would make the elapsed days negative and block unlocks until the clock caught
  // up. Rewriting it starts the wait again from now.
  if (last > now) {
    kx::Log::Warning("GameRewardManager: \"LastOpened\" lies in the future (the clock was moved back); rewritten to now");
    PrefManager::SetTime(kLastOpenedKey, now);
    return now;
  }
  return last;
}

// `i` is the first uncollected reward and `j` the first locked one, with -1 for none. They are
// equal when everything unlocked has been collected, which is when the next unlock may happen.
void GameRewardManager::UnlockNextReardIfCan() {
  DateTime last = SettledLastOpened();
  auto rewards = Rewards();
  int i = -1, j = -1;
  for (std::size_t k = 0; k < rewards.size(); ++k) {
    if (i < 0 && !rewards[k]->Collected()) i = static_cast<int>(k);
    if (j < 0 && IsRewardLocked(*rewards[k])) j = static_cast<int>(k);
  }
  if (i < j) return;  // an unlocked reward waits to be collected
  if (j < 0) return;  // nothing is locked
  const GameReward& r = *rewards[static_cast<std::size_t>(j)];
  int a = r.Day();
  // The wait is the gap between neighbouring days: day 5 after day 2 needs 3 whole days. The first
  // reward is measured from day 1, so a day 1 reward needs 0 and unlocks at the first check.
  int b = j == 0 ? 1 : rewards[static_cast<std::size_t>(j - 1)]->Day();
  // Integer division drops the part day: 47 hours count as 1.
  std::int64_t wholeDays = (PrefManager::Now().Ticks - last.Ticks) / kTicksPerDay;
  if (wholeDays >= a - b) UnLockReward(r);
}

void GameRewardManager::DumpState(nlohmann::json& state) const {
  state["initialized"] = initialized_;
  // The stored text is dumped unparsed, so a damaged value shows as it is.
  state["lastOpened"] = PrefManager::HasKey(kLastOpenedKey) ? PrefManager::GetString(kLastOpenedKey) : std::string();
  GameReward* today = GetTodayReward();
  state["today"] = today ? today->Day() : 0;
  nlohmann::json days = nlohmann::json::array();
  for (GameReward* r : Rewards())
    days.push_back({{"day", r->Day()}, {"gunId", r->GunId()}, {"collected", r->Collected()}, {"locked", IsRewardLocked(*r)}});
  state["rewards"] = days;
}
