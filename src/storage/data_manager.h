#pragma once
// DataManager (the workshop's unlock flags and reward amounts) and DataManagerGS (the shooting
// range's progress): two persistent singleton scene objects with static access, both over the
// one shared data-file store of their world, so they can never overwrite each other's records.
#include <string>

#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "storage/key_value_store.h"

namespace storage::detail {

// Shared static interface; Self names the singleton's scene object through kObjectName.
template <class Self>
class DataStoreFacade : public kx::Component {
 public:
  static constexpr int maxLinePerFile = KeyValueStore::kMaxLinePerFile;
  static constexpr const char* filePathKey = KeyValueStore::kFilePathKey;

  // The singleton, made on first use as a persistent scene object; null without a world.
  static Self* Instance();

  // Writes return false (logged, value unchanged) when the data file could not be written.
  static bool SetInt(const std::string& key, int value);
  static bool SetFloat(const std::string& key, float value);
  static bool SetString(const std::string& key, const std::string& value);
  // defValue when the key is absent; 0 when its text is not a number.
  static int GetInt(const std::string& key, int defValue = 0);
  static float GetFloat(const std::string& key, float defValue = 0.0f);
  static std::string GetString(const std::string& key, const std::string& defValue = "");
  static bool HasKey(const std::string& key);
  static bool DeleteKey(const std::string& key);
  // Deletes the store's own data files (not the rest of the folder) and starts empty.
  static bool DeleteAll();
  // The shared store of the current world, or null.
  static KeyValueStore* Store();

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  static inline kx::Ref<Self> instance_;
};

}  // namespace storage::detail

class DataManager : public storage::detail::DataStoreFacade<DataManager> {
  KX_COMPONENT(DataManager)
 public:
  static constexpr const char* kObjectName = "DataManager";
};

class DataManagerGS : public storage::detail::DataStoreFacade<DataManagerGS> {
  KX_COMPONENT(DataManagerGS)
 public:
  static constexpr const char* kObjectName = "DataManagerGS";
  // Removes only this store's keys (range progress, scroll positions, the shell settings); the
  // workshop's records in the shared files stay.
  static bool DeleteAll();
  static bool IsOwnKey(const std::string& key);
};
