#pragma once
// A data folder with its preference file, and helpers to read what is on disk.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/files.h"
#include "engine/prefs/preference_store.h"
#include "storage/key_value_store.h"
#include "support/test_world.h"

namespace storagetest {

struct StoreFolder {
  kxtest::TempDir dir;
  std::unique_ptr<kx::PreferenceStore> prefs;
  std::unique_ptr<storage::KeyValueStore> store;

  explicit StoreFolder(int maxLines = storage::KeyValueStore::kMaxLinePerFile) : maxLines_(maxLines) { Open(); }

  // A fresh start: preferences and store read back from disk.
  void Open() {
    store.reset();
    prefs = std::make_unique<kx::PreferenceStore>(PrefsPath());
    store = std::make_unique<storage::KeyValueStore>(dir.path, *prefs, maxLines_);
  }
  std::string PrefsPath() const { return dir.File("prefs.json"); }
  std::string DataPath(int n) const { return dir.path + "/data_" + std::to_string(n) + "_file.json"; }
  std::string Read(const std::string& path) const { return kx::files::ReadText(path).value_or("<missing>"); }
  std::string ReadData(int n) const { return Read(DataPath(n)); }
  // The "file_path" entry as saved on disk.
  std::string SavedFileList() const { return kx::PreferenceStore(PrefsPath()).GetString("file_path", "<absent>"); }
  void SaveFileList(const std::string& text) {
    kx::PreferenceStore p(PrefsPath());
    p.SetString("file_path", text);
    p.Save();
  }
  std::string Get(const std::string& key) const {
    const std::string* v = store->Find(key);
    return v ? *v : "<absent>";
  }

 private:
  int maxLines_;
};

}  // namespace storagetest
