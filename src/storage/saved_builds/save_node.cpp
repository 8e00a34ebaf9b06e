/*
 * Turns a live tree of build nodes into plain records and back, and moves the text of those
 * records in and out of the preference store. Saving goes from nodes to records to text, which is
 * read back as a trial before it replaces the stored entry. Loading uses the same reader and
 * rebuilds the nodes from the records. Nodes own their children but only point at their parents,
 * so the links, and the cached paths that rest on them, are set again once a tree is built.
 */
#include "storage/saved_builds/save_node.h"

#include "engine/core/log.h"
#include "storage/pref_manager.h"
#include "storage/saved_builds/material_save_part.h"
#include "storage/saved_builds/save_node_json.h"
#include "storage/saved_builds/sprite_save_part.h"

namespace Database {

const std::string& SaveNode::FullPath() const {
  if (_fullPath.empty()) _fullPath = Parent ? Parent->FullPath() + "/" + name : name;
  return _fullPath;
}

// A child's cached path is cleared along with its link, because it may have been joined from other
// ancestors. The node this is called on keeps its own Parent and cached path.
void SaveNode::LinkParents() {
  for (auto& child : children) {
    child->Parent = this;
    child->_fullPath.clear();
    child->LinkParents();
  }
}

SaveNodeJson SaveNode::ToJson() const {
  SaveNodeJson json;
  json.name = name;
  json.isEnabled = isEnabled;
  for (const auto& part : saveParts) {
    if (auto* sprite = dynamic_cast<const SpriteSavePart*>(part.get())) json.spriteSaveParts.push_back(*sprite);
    else if (auto* material = dynamic_cast<const MaterialSavePart*>(part.get())) json.materialSaveParts.push_back(*material);
  }
  json.childs.reserve(children.size());
  for (const auto& child : children) json.childs.push_back(child->ToJson());
  return json;
}

std::unique_ptr<SaveNode> SaveNode::FromJson(const SaveNodeJson& json) {
  auto node = std::make_unique<SaveNode>();
  node->name = json.name;
  node->isEnabled = json.isEnabled;
  for (const auto& sprite : json.spriteSaveParts) node->saveParts.push_back(std::make_shared<SpriteSavePart>(sprite));
  for (const auto& material : json.materialSaveParts) node->saveParts.push_back(std::make_shared<MaterialSavePart>(material));
  for (const auto& child : json.childs) node->children.push_back(FromJson(child));
  node->LinkParents();
  return node;
}

bool SaveNode::HasSaveObject(const std::string& key) { return PrefManager::HasKey(KeyOf(key)); }

bool SaveNode::SaveTheObject(const std::string& key, const SaveNode& node) {
  std::string text = savejson::Write(node.ToJson());
  // The trial read applies the same limits as Load, so a text that could not be loaded again never
  // replaces the stored one.
  savejson::ReadResult check = savejson::Read(text);
  if (!check.tree) {
    kx::Log::Error("Saved build \"" + KeyOf(key) + "\" not written: " + check.error + "; the stored build is kept");
    return false;
  }
  if (!PrefManager::Store()) return false;
  PrefManager::SetString(KeyOf(key), text);
  return true;
}

SaveNode::LoadResult SaveNode::Load(const std::string& key) {
  LoadResult result;
  // An absent entry leaves both tree and error empty, which is how callers tell it from a refused
  // one.
  if (!HasSaveObject(key)) return result;
  savejson::ReadResult read = savejson::Read(PrefManager::GetString(KeyOf(key)));
  if (read.tree) result.tree = FromJson(*read.tree);
  else result.error = read.error;
  return result;
}

std::unique_ptr<SaveNode> SaveNode::GetSaveNode(const std::string& key) {
  LoadResult result = Load(key);
  if (!result.error.empty()) kx::Log::Error("Saved build \"" + KeyOf(key) + "\" ignored: " + result.error);
  return std::move(result.tree);
}

void SaveNode::RemoveTheObject(const std::string& key) { PrefManager::DeleteKey(KeyOf(key)); }

}  // namespace Database
