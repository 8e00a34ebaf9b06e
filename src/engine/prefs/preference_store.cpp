/*
 * Loads typed preferences from a JSON file into a map, answers reads from that map and writes the
 * whole map back on Save. The constructor runs Load, which fills values_ or leaves it empty, and
 * sets keepFile_ when the file on disk must not be overwritten. Setters change only the map and
 * mark it dirty_, so nothing they do reaches the disk until Save is called.
 */
#include "engine/prefs/preference_store.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kx {

using Json = nlohmann::json;

namespace {

// One entry of the file ({"t": "i"|"f"|"s", "v": value}); empty when it cannot be kept as it is.
template <class Value>
std::optional<Value> DecodeEntry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto type = entry.find("t");
  auto value = entry.find("v");
  if (type == entry.end() || value == entry.end() || !type->is_string()) return std::nullopt;
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "i" && value->is_number_integer()) {
    // The library counts unsigned numbers as integers too. One above the signed maximum, such as
    // 9223372036854775808, would turn negative in the conversion below, so the entry is refused.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return Value(value->get<std::int64_t>());
  }
  if (t == "f" && value->is_number()) {
    // Whole numbers are accepted here as well, so 3 loads as 3.0. A number beyond float's range,
    // such as 1e39, turns infinite and is refused.
    const float f = static_cast<float>(value->get<double>());
    if (!std::isfinite(f)) return std::nullopt;
    return Value(f);
  }
  if (t == "s" && value->is_string()) return Value(value->get<std::string>());
  return std::nullopt;
}

}  // namespace

PreferenceStore::PreferenceStore(std::string filePath) : path_(std::move(filePath)) { Load(); }

void PreferenceStore::Load() {
  if (path_.empty()) return;
  files::RemoveLeftoverTemporaries(path_);
  files::OwnRead read = files::ReadOwnFile(path_);
  // With no file there is nothing to protect: keepFile_ stays empty, and a later Save may create
  // the file.
  if (read.status == files::OwnRead::Status::Missing) return;
  if (read.status != files::OwnRead::Status::Ok) {
    keepFile_ = read.error;
    Log::Error("Preferences: " + read.error + "; starting with defaults, and the file is left as it is");
    return;
  }

  // With exceptions off, a syntax error gives a discarded value that is not an object, so broken
  // JSON and JSON of the wrong shape take the same path below.
  Json doc = Json::parse(read.text, nullptr, false);
  if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
    std::string error;
    std::string aside = files::KeepAside(path_, &error);
    if (aside.empty()) {
      // Setting keepFile_ makes Save refuse. When the file was moved aside instead, it stays empty
      // and the path is free for a new file.
      keepFile_ = "the damaged file " + path_ + " could not be kept aside";
      Log::Error("Preference file " + path_ + " is damaged and " + error + "; starting with defaults, and the file is left as it is");
    } else {
      Log::Error("Preference file " + path_ + " is damaged; kept aside as " + aside + "; starting with defaults");
    }
    return;
  }

  std::vector<std::string> dropped;
  for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it) {
    if (auto value = DecodeEntry<Value>(it.value())) values_[it.key()] = std::move(*value);
    else dropped.push_back(it.key());
  }
  if (dropped.empty()) return;
  std::string names;
  for (const auto& key : dropped) names += (names.empty() ? "'" : ", '") + key + "'";
  std::string error;
  // The copy has to succeed before dirty_ is set, because the next Save writes only the entries in
  // values_ and the dropped ones would be lost. If it fails, the readable entries still serve
  // reads, but Save is blocked.
  std::string aside = files::CopyAside(path_, read.text, &error);
  if (aside.empty()) {
    keepFile_ = "damaged entries of " + path_ + " could not be kept aside";
    Log::Error("Preferences in " + path_ + " are damaged and were skipped: " + names + "; " + error +
               ", so the file is left as it is");
    return;
  }
  Log::Warning("Preferences in " + path_ + " are damaged and were skipped: " + names + "; the original is kept aside as " + aside);
  dirty_ = true;  // the next save writes the readable entries back
}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // Integers are held in 64 bits. A stored 3000000000 does not fit an int, so the default is
  // returned while the entry itself stays in the map.
  if (auto* v = std::get_if<std::int64_t>(&it->second))
    if (*v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max()) return static_cast<int>(*v);
  return defaultValue;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return defaultValue;
}

void PreferenceStore::SetInt(const std::string& key, int value) {
  values_[key] = std::int64_t(value);
  dirty_ = true;
}
void PreferenceStore::SetFloat(const std::string& key, float value) {
  if (!std::isfinite(value)) {
    Log::Error("Preference '" + key + "' was not set: " + std::to_string(value) + " is not a finite number");
    return;
  }
  values_[key] = value;
  dirty_ = true;
}
void PreferenceStore::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}
bool PreferenceStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }
void PreferenceStore::DeleteKey(const std::string& key) {
  // Deleting an absent key changes nothing, so it does not cause a write.
  if (values_.erase(key)) dirty_ = true;
}
void PreferenceStore::DeleteAll() {
  values_.clear();
  dirty_ = true;
}

bool PreferenceStore::SaveFailed(const std::string& reason) {
  // Only the first failure in a row is logged. A later one with another reason still replaces
  // saveError_, so callers see the latest cause.
  if (saveError_.empty()) Log::Error("Preferences not saved: " + reason + "; the game keeps trying");
  saveError_ = reason;
  return false;
}

bool PreferenceStore::Save() {
  if (!dirty_) return true;
  if (path_.empty()) {
    // A store in memory only has nothing to write, so this counts as a successful save.
    dirty_ = false;
    return true;
  }
  // dirty_ stays set, so the changes are still reported as waiting.
  if (!keepFile_.empty()) return SaveFailed("the file is left as it is: " + keepFile_);
  Json values = Json::object();
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<std::int64_t>(&value)) values[key] = {{"t", "i"}, {"v", *i}};
    else if (auto* f = std::get_if<float>(&value)) values[key] = {{"t", "f"}, {"v", *f}};
    else values[key] = {{"t", "s"}, {"v", std::get<std::string>(value)}};
  }
  Json doc = {{"version", 1}, {"values", values}};
  std::string error;
  // By default dump throws on a string that is not valid UTF-8. The replace handler writes a
  // substitute character instead, so one bad string cannot stop the save, though it reads back
  // changed.
  if (!files::WriteTextAtomic(path_, doc.dump(1, ' ', false, Json::error_handler_t::replace), &error)) return SaveFailed(error);
  if (!saveError_.empty()) Log::Info("Preferences saved to " + path_ + " again");
  saveError_.clear();
  // Cleared only after the write succeeded, so after a failure the next Save tries again.
  dirty_ = false;
  return true;
}

}  // namespace kx
