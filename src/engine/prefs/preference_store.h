#pragma once
// Key-value preferences (int, float, string) kept in one JSON file in the player data folder.
// Reads of an absent key, or of a key stored with another type, give the default.
#include <map>
#include <string>
#include <variant>

namespace kx {

class PreferenceStore {
 public:
  // An empty path keeps the preferences in memory only.
  explicit PreferenceStore(std::string filePath = "");

  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();

  bool Dirty() const { return dirty_; }
  // Writes the file atomically when something changed; false when the write failed.
  bool Save();
  const std::string& FilePath() const { return path_; }

 private:
  void Load();
  using Value = std::variant<int, float, std::string>;
  std::string path_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
};

}  // namespace kx
