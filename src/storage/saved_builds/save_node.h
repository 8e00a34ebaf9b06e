#pragma once
// One node of a saved build: an object's name, its own active flag, its remembered looks and
// its recorded children, with the store operations under "save_object" + the instance name.
#include <memory>
#include <string>
#include <vector>

#include "storage/saved_builds/save_part.h"
#include "storage/saved_builds/save_records.h"

namespace Database {

class SaveNode {
 public:
  using SaveNodeJson = Database::SaveNodeJson;
  static constexpr const char* SAVE_OBJECT = "save_object";

  std::string name;
  bool isEnabled = true;
  std::vector<std::shared_ptr<ISavePart>> saveParts;
  std::vector<std::unique_ptr<SaveNode>> children;
  SaveNode* Parent = nullptr;

  // Names from the tree's root down to this node, joined with "/"; computed once.
  const std::string& FullPath() const;
  // Sets every child's Parent from the tree structure.
  void LinkParents();

  // Stored form: sprite parts, then material parts; parts of other kinds are left out.
  SaveNodeJson ToJson() const;
  // Read back: the sprite parts in stored order, then the material parts.
  static std::unique_ptr<SaveNode> FromJson(const SaveNodeJson& json);

  static std::string KeyOf(const std::string& key) { return SAVE_OBJECT + key; }
  static bool HasSaveObject(const std::string& key);
  // False (logged) when there is no preference store or the text would be refused on reading
  // (over 1 MiB or too deep); the entry already stored is then kept.
  static bool SaveTheObject(const std::string& key, const SaveNode& node);
  struct LoadResult {
    std::unique_ptr<SaveNode> tree;  // null when absent or refused
    std::string error;               // why a present entry was refused
  };
  static LoadResult Load(const std::string& key);
  // The stored tree, or null when absent or refused (logged).
  static std::unique_ptr<SaveNode> GetSaveNode(const std::string& key);
  static void RemoveTheObject(const std::string& key);

 private:
  mutable std::string _fullPath;
};

}  // namespace Database
