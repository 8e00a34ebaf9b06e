#pragma once
// Key-value preferences (int, float, string) kept in one JSON file in the player data folder.
// Reads of an absent key, or of a key stored with another type, give the default.
//
// The file is only ever read as a regular file (never through a link, never a FIFO). A file
// that is damaged as a whole is moved aside and the store starts empty; entries that cannot be
// read are skipped and a copy of the original is kept aside first. A file that exists but cannot
// be read is left exactly as it is and never written over during this run.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace kx {

class PreferenceStore {
 public:
  // An empty path keeps the preferences in memory only.
  explicit PreferenceStore(std::string filePath = "");

  // An integer stored beyond 32 bits is kept as it is, but reads as the default here.
  int GetInt(const std::string& key, int defaultValue = 0) const;
  float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetInt(const std::string& key, int value);
  // A non-finite value is refused (logged); the key keeps its value.
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();

  bool Dirty() const { return dirty_; }
  // Writes the file atomically when something changed; false when the write failed. A failure
  // is logged once; later attempts stay quiet until one succeeds.
  bool Save();
  // Whether changes are waiting that the last attempt could not write, and why.
  bool SaveFailing() const { return !saveError_.empty(); }
  const std::string& SaveError() const { return saveError_; }
  const std::string& FilePath() const { return path_; }

 private:
  void Load();
  bool SaveFailed(const std::string& reason);
  using Value = std::variant<std::int64_t, float, std::string>;
  std::string path_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
  std::string keepFile_;  // why the file must be left as it is this run; empty when it may be written
  std::string saveError_;
};

}  // namespace kx
