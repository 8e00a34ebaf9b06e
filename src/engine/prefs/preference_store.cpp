#include "engine/prefs/preference_store.h"

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace kx {

using Json = nlohmann::json;

PreferenceStore::PreferenceStore(std::string filePath) : path_(std::move(filePath)) { Load(); }

void PreferenceStore::Load() {
  if (path_.empty() || !files::Exists(path_)) return;
  auto text = files::ReadText(path_);
  bool ok = false;
  if (text) {
    Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_object() && doc.contains("values") && doc["values"].is_object()) {
      ok = true;
      for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it) {
        const Json& v = it.value();
        if (!v.is_object() || !v.contains("t") || !v.contains("v")) continue;
        const std::string type = v["t"].is_string() ? v["t"].get<std::string>() : "";
        if (type == "i" && v["v"].is_number_integer()) {
          values_[it.key()] = v["v"].get<int>();
        } else if (type == "f" && v["v"].is_number()) {
          values_[it.key()] = static_cast<float>(v["v"].get<double>());
        } else if (type == "s" && v["v"].is_string()) {
          values_[it.key()] = v["v"].get<std::string>();
        } else {
          Log::Warning("Preference '" + it.key() + "' in " + path_ + " is damaged and was skipped");
        }
      }
    }
  }
  if (!ok) {
    std::string aside = files::KeepAside(path_);
    Log::Error("Preference file " + path_ + " is damaged; kept aside as " + aside + "; starting with defaults");
    values_.clear();
  }
}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<int>(&it->second)) return *v;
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
  values_[key] = value;
  dirty_ = true;
}
void PreferenceStore::SetFloat(const std::string& key, float value) {
  values_[key] = value;
  dirty_ = true;
}
void PreferenceStore::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}
bool PreferenceStore::HasKey(const std::string& key) const { return values_.count(key) > 0; }
void PreferenceStore::DeleteKey(const std::string& key) {
  if (values_.erase(key)) dirty_ = true;
}
void PreferenceStore::DeleteAll() {
  values_.clear();
  dirty_ = true;
}

bool PreferenceStore::Save() {
  if (!dirty_) return true;
  if (path_.empty()) {
    dirty_ = false;
    return true;
  }
  Json values = Json::object();
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<int>(&value)) values[key] = {{"t", "i"}, {"v", *i}};
    else if (auto* f = std::get_if<float>(&value)) values[key] = {{"t", "f"}, {"v", *f}};
    else values[key] = {{"t", "s"}, {"v", std::get<std::string>(value)}};
  }
  Json doc = {{"version", 1}, {"values", values}};
  std::string error;
  if (!files::WriteTextAtomic(path_, doc.dump(1), &error)) {
    Log::Error("Preferences not saved: " + error);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace kx
