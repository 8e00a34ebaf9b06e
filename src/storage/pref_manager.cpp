/*
 * Gives static access to saved settings, split over two stores. Plain values, longs and times go
 * to the preference store of the current StorageContext, looked up on each call; item locks and
 * level rewards go through DataManager. Wider types rest on simpler ones: times become tick
 * counts, longs become decimal text and booleans become integers. With no context, preference
 * reads give the default and writes are dropped.
 */
#include "storage/pref_manager.h"

#include "engine/core/log.h"
#include "engine/prefs/preference_store.h"
#include "storage/data_manager.h"
#include "storage/number_text.h"
#include "storage/storage_context.h"

kx::PreferenceStore* PrefManager::Store() {
  if (StorageContext* context = StorageContext::Current()) return &context->Prefs();
  // Lasts for the whole process, so the warning is logged once even if contexts come and go.
  static bool told = false;
  if (!told) {
    told = true;
    kx::Log::Warning("Preferences: no world bound to the storage; defaults are read and writes dropped");
  }
  return nullptr;
}

int PrefManager::GetInt(const std::string& key, int def) {
  auto* s = Store();
  return s ? s->GetInt(key, def) : def;
}
void PrefManager::SetInt(const std::string& key, int val) {
  if (auto* s = Store()) s->SetInt(key, val);
}
float PrefManager::GetFloat(const std::string& key, float def) {
  auto* s = Store();
  return s ? s->GetFloat(key, def) : def;
}
void PrefManager::SetFloat(const std::string& key, float val) {
  if (auto* s = Store()) s->SetFloat(key, val);
}
std::string PrefManager::GetString(const std::string& key, const std::string& def) {
  auto* s = Store();
  return s ? s->GetString(key, def) : def;
}
void PrefManager::SetString(const std::string& key, const std::string& val) {
  if (auto* s = Store()) s->SetString(key, val);
}
bool PrefManager::HasKey(const std::string& key) {
  auto* s = Store();
  return s && s->HasKey(key);
}
void PrefManager::DeleteKey(const std::string& key) {
  if (auto* s = Store()) s->DeleteKey(key);
}

// Only 1 reads as true; another stored integer, such as 2, is false even when def is true.
bool PrefManager::GetBool(const std::string& key, bool def) { return GetInt(key, def ? 1 : 0) == 1; }
void PrefManager::SetBool(const std::string& key, bool val) { SetInt(key, val ? 1 : 0); }

void PrefManager::SetLong(const std::string& key, std::int64_t val) { SetString(key, storage::FormatInt(val)); }

std::int64_t PrefManager::GetLong(const std::string& key, std::int64_t def) {
  // The default makes the same trip through text and parses back unchanged, so the throw below
  // concerns stored text that is empty, malformed or beyond 64 bits.
  const std::string text = GetString(key, storage::FormatInt(def));
  auto value = storage::ParseInt64(text);
  if (!value) throw FormatError("Preference \"" + key + "\" is not a whole number: \"" + text + "\"");
  return *value;
}

void PrefManager::SetTime(const std::string& key, DateTime time) { SetLong(key, time.Ticks); }

DateTime PrefManager::GetTime(const std::string& key, std::optional<DateTime> def) {
  // The fallback is local time and is not saved, so repeated reads of a missing key follow the
  // clock.
  DateTime fallback = def ? *def : Now();
  return DateTime{GetLong(key, fallback.Ticks)};
}

DateTime PrefManager::Now() {
  if (StorageContext* context = StorageContext::Current()) return DateTime{context->GetWorld().GetClock().LocalTicks()};
  return DateTime{};
}

DateTime PrefManager::UtcNow() {
  if (StorageContext* context = StorageContext::Current()) return DateTime{context->GetWorld().GetClock().UtcTicks()};
  return DateTime{};
}

bool PrefManager::SetLocked(const std::string& itemUniqueId, bool locked) {
  // The stored value is inverted, 0 for locked and 1 for unlocked, so an item with no entry reads
  // as locked in IsLocked.
  return DataManager::SetInt(LOCKED_PREFIX + itemUniqueId, locked ? 0 : 1);
}

bool PrefManager::IsLocked(const std::string& itemUniqueID) {
  return DataManager::GetInt(LOCKED_PREFIX + itemUniqueID, 0) == 0;
}

std::string PrefManager::GetStrForLevel(int levelId, int groupId) {
  // The group precedes the level in the text although the level is the first parameter. Both
  // reward methods build their keys here, so changing the form would orphan amounts already saved.
  return std::string(groupPrefixStr) + storage::FormatInt(groupId) + levelPrefixStr + storage::FormatInt(levelId);
}

int PrefManager::GetRewardedAmountToLevel(int lvlNo, int groupId) {
  return DataManager::GetInt(rewardedStr + GetStrForLevel(lvlNo, groupId), 0);
}

bool PrefManager::SetRewardedAmountToLevel(int rewardAmount, int lvlNo, int groupID) {
  return DataManager::SetInt(rewardedStr + GetStrForLevel(lvlNo, groupID), rewardAmount);
}
