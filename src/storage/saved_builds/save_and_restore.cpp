/*
 * Keeps a gun's build as a tree of SaveNode objects that mirrors the scene objects under Owner,
 * and moves it between the scene and the saved entry named after Owner. Init applies the stored
 * build, or records the scene as it stands when there is none to use. Afterwards StateChanged
 * notices either record the whole gun again or update single nodes, and then write the tree. Nodes
 * and objects are matched by name and by position among siblings of that name, so renaming or
 * reordering namesakes changes what a saved node applies to.
 */
#include "storage/saved_builds/save_and_restore.h"

#include <algorithm>
#include <cctype>
#include <map>

#include <nlohmann/json.hpp>

#include "core/init_behaviour.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "storage/build_object_source.h"
#include "storage/resource_manager.h"
#include "storage/saved_builds/save_node_json.h"

KX_REGISTER_COMPONENT(Database::SaveAndRestore);

namespace Database {
namespace {

// The lengths are compared first because std::equal reads b as far as a goes. The characters are
// taken as unsigned since std::tolower is undefined for negative values other than EOF.
bool SameWithoutCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The k-th child of `parent` named `name`, or null.
kx::SceneObject* NthChildNamed(const kx::SceneObject& parent, const std::string& name, int k) {
  // k drops only on a name match. Among children A, B, A, asking for A with k = 1 passes the first
  // A, lowering k to 0, and returns the last.
  for (std::size_t i = 0; i < parent.ChildCount(); ++i) {
    kx::SceneObject* child = parent.Child(i);
    if (child->Name() == name && k-- == 0) return child;
  }
  return nullptr;
}

// How many earlier siblings of `object` share its name.
int IndexAmongNamesakes(const kx::SceneObject& object) {
  // The inverse of NthChildNamed: the last of A, B, A gets 1. An object without a parent gets 0.
  const kx::SceneObject* parent = object.Parent();
  int k = 0;
  for (std::size_t i = 0; parent && i < parent->ChildCount() && parent->Child(i) != &object; ++i)
    if (parent->Child(i)->Name() == object.Name()) ++k;
  return k;
}

SaveNode* NthNodeNamed(SaveNode& parent, const std::string& name, int k) {
  for (auto& child : parent.children)
    if (child->name == name && k-- == 0) return child.get();
  return nullptr;
}

}  // namespace

void SaveAndRestore::OnEnable() {
  // The flag keeps the subscription single, so one notice is not handled twice.
  if (listening_) return;
  StateSaveManager::StateChanged.Add(this, &SaveAndRestore::OnStateChanged);
  listening_ = true;
}

void SaveAndRestore::OnDisable() {
  if (!listening_) return;
  StateSaveManager::StateChanged.Remove(this, &SaveAndRestore::OnStateChanged);
  listening_ = false;
}

bool SaveAndRestore::IsIgnored(const std::string& name) const {
  return std::any_of(ignoreNames.begin(), ignoreNames.end(), [&](const std::string& n) { return SameWithoutCase(n, name); });
}

std::unique_ptr<SaveNode> SaveAndRestore::ToSave(kx::SceneObject& object, SaveNode* parent) const {
  return Record(object, parent, 1);
}

std::unique_ptr<SaveNode> SaveAndRestore::Record(kx::SceneObject& object, SaveNode* parent, int depth) const {
  // An ignored object takes its whole subtree with it, since its children are never visited.
  if (IsIgnored(object.Name())) return nullptr;
  // The root counts as level 1, so kMaxDepth levels are recorded and the next one is cut off.
  if (depth > savejson::kMaxDepth) {
    kx::Log::Warning("SaveAndRestore: \"" + object.Path() + "\" is deeper than " + std::to_string(savejson::kMaxDepth) +
                     " levels and is not recorded");
    return nullptr;
  }
  auto node = std::make_unique<SaveNode>();
  node->Parent = parent;
  node->name = object.Name();
  node->isEnabled = object.ActiveSelf();
  for (SavePartFactory* factory : ResourceManager::SavePartFactories())
    if (auto part = factory->Create(object)) node->saveParts.push_back(std::move(part));
  // The children keep node.get() as their parent; moving the unique_ptr later does not change that
  // address.
  for (std::size_t i = 0; i < object.ChildCount(); ++i)
    if (auto child = Record(*object.Child(i), node.get(), depth + 1)) node->children.push_back(std::move(child));
  return node;
}

// Replacing the tree destroys the old one, so a pointer from NodeOf must not be kept across this
// call. A null tree just drops the one held.
void SaveAndRestore::SetSaveNode(std::unique_ptr<SaveNode> tree) {
  if (tree) {
    tree->Parent = nullptr;
    tree->LinkParents();
  }
  _saveNode = std::move(tree);
}

// Collects the objects the builders switch on and off, leaving out Owner itself and anything
// outside this gun.
std::set<kx::SceneObject*> SaveAndRestore::SwitchableObjects() const {
  std::set<kx::SceneObject*> out;
  for (const IBuildObjectSource* source : Owner().GetComponents<IBuildObjectSource>())
    for (kx::SceneObject* object : source->BuildItemObjects())
      if (object && object != &Owner() && object->IsChildOf(&Owner())) out.insert(object);
  return out;
}

void SaveAndRestore::Restore(const SaveNode& node, kx::SceneObject& target, const std::set<kx::SceneObject*>& switchable,
                             bool root) {
  // The stored active state is applied only to objects a builder switches. Everything else, the
  // root included, keeps its present state even if the record differs.
  if (!root && switchable.count(&target)) target.SetActive(node.isEnabled);
  for (const auto& part : node.saveParts)
    if (part) part->Restore(target);
  std::map<std::string, int> seen;
  for (const auto& child : node.children) {
    // k counts the earlier nodes of this name, so the second "Rail" node goes to the second "Rail"
    // child. A node with no matching child is skipped along with its subtree.
    int k = seen[child->name]++;
    if (IsIgnored(child->name)) continue;
    if (kx::SceneObject* object = NthChildNamed(target, child->name, k)) Restore(*child, *object, switchable, false);
  }
}

bool SaveAndRestore::RestoreStored() {
  const std::string& key = Owner().Name();
  SaveNode::LoadResult loaded = SaveNode::Load(key);
  // Assigned on each attempt, so a good load clears the reason left by an earlier refusal.
  refused_ = loaded.error;
  // Restore never compares the root's name, so a tree recorded for another object has to be
  // stopped here.
  if (loaded.tree && loaded.tree->name != key)
    refused_ = "its root is \"" + loaded.tree->name + "\", not \"" + key + "\"";
  if (!refused_.empty()) {
    kx::Log::Error("Saved build \"" + SaveNode::KeyOf(key) + "\" ignored: " + refused_ +
                   "; the template build is kept and the entry is left as it is");
    return false;
  }
  // No tree and no error means there was nothing to load, which is not logged.
  if (!loaded.tree) return false;
  SetSaveNode(std::move(loaded.tree));
  Restore(*_saveNode, Owner(), SwitchableObjects(), true);
  restored_ = true;
  return true;
}

void SaveAndRestore::Validate(kx::ValidationReport& report) {
  for (const InitBehaviour* gun : Owner().GetComponents<InitBehaviour>()) {
    // Positions over both lists in the order they initialise.
    std::vector<kx::Component*> order;
    // With the builder at position 0 and this component at 2, the order is reported. If either is
    // not listed, nothing is.
    for (const auto& ref : gun->earlierInitializables) order.push_back(ref.Get());
    for (const auto& ref : gun->laterInitializables) order.push_back(ref.Get());
    auto self = std::find(order.begin(), order.end(), this);
    auto builder = std::find_if(order.begin(), order.end(), [](kx::Component* c) { return dynamic_cast<IBuildObjectSource*>(c); });
    if (self != order.end() && builder != order.end() && builder < self)
      report.Error("SaveAndRestore must come ahead of the gun builder in the gun's initialisation lists");
  }
}

void SaveAndRestore::Init() {
  if (initialized_) return;
  try {
    // The save-part factories come from the ResourceManager; without one, a recorded tree would
    // have no parts.
    ResourceManager::Ensure(GetWorld());
    for (const IBuildObjectSource* source : Owner().GetComponents<IBuildObjectSource>())
      if (auto* init = dynamic_cast<const IInitializable*>(source); init && init->Initialized())
        kx::Log::Error("SaveAndRestore: \"" + Owner().Name() + "\" is restored after its builder initialised; the slots may not match the scene");
    // A refused entry also falls back to recording the scene. That tree is only held in memory
    // here, so the stored entry is not overwritten.
    if (!SaveNode::HasSaveObject(Owner().Name()) || !RestoreStored()) SetSaveNode(ToSave(Owner(), nullptr));
  } catch (const std::exception& e) {
    kx::Log::Error(std::string("SaveAndRestore: restoring \"") + Owner().Name() + "\" failed: " + e.what());
  }
  // Set after a failure too, so a second Init does not try again.
  initialized_ = true;
}

// Unlike Init, this leaves the held tree and the scene alone when there is no stored entry.
void SaveAndRestore::Refresh() {
  if (SaveNode::HasSaveObject(Owner().Name())) RestoreStored();
}

void SaveAndRestore::Refresh(bool restoreCurrent) {
  if (!restoreCurrent) return Refresh();
  // Applies the tree in memory again without reading the store.
  if (_saveNode) Restore(*_saveNode, Owner(), SwitchableObjects(), true);
}

void SaveAndRestore::Write() {
  if (_saveNode) SaveNode::SaveTheObject(Owner().Name(), *_saveNode);
}

void SaveAndRestore::Save() {
  SetSaveNode(ToSave(Owner(), nullptr));
  Write();
}

SaveNode* SaveAndRestore::NodeOf(kx::SceneObject& object) {
  // The climb below stops only at Owner, so an object outside it would run past the top of the
  // scene to null.
  if (!_saveNode || !object.IsChildOf(&Owner())) return nullptr;
  std::vector<kx::SceneObject*> chain;
  for (kx::SceneObject* at = &object; at != &Owner(); at = at->Parent()) chain.push_back(at);
  SaveNode* node = _saveNode.get();
  // Walks the chain from the top down, one node per level, and ends with null as soon as a level
  // was not recorded.
  for (auto it = chain.rbegin(); node && it != chain.rend(); ++it) node = NthNodeNamed(*node, (*it)->Name(), IndexAmongNamesakes(**it));
  return node;
}

void SaveAndRestore::UpdateObjects(const std::vector<kx::SceneObject*>& objects, const std::vector<SavePartFactory*>& factories) {
  for (kx::SceneObject* object : objects) {
    SaveNode* node = object ? NodeOf(*object) : nullptr;
    // An object without a node, such as one added since the tree was recorded, is skipped; no node
    // is made for it.
    if (!node) continue;
    node->isEnabled = object->ActiveSelf();
    for (SavePartFactory* factory : factories) {
      if (!factory) continue;
      const std::string type = factory->SaveType();
      // A node is updated with one part per type in mind: a new part replaces the old one in place
      // or is appended, and when the factory makes none the old part is removed.
      auto existing = std::find_if(node->saveParts.begin(), node->saveParts.end(),
                                   [&](const auto& part) { return part && part->PartType() == type; });
      std::shared_ptr<ISavePart> made = factory->Create(*object);
      if (made && existing != node->saveParts.end()) *existing = std::move(made);
      else if (made) node->saveParts.push_back(std::move(made));
      else if (existing != node->saveParts.end()) node->saveParts.erase(existing);
    }
  }
  // Written once after all objects are updated, not once for each.
  Write();
}

void SaveAndRestore::OnStateChanged(StateSaveManager::SceneObjects sceneObjects, StateSaveManager::Factories saveFactories) {
  // Before Init there is no restored build, and saving now could overwrite the stored one with the
  // template's state.
  if (!initialized_) {
    kx::Log::Warning("SaveAndRestore: a save notice before \"" + Owner().Name() + "\" was restored is ignored");
    return;
  }
  // A missing or empty object list means the whole gun is recorded again.
  if (!sceneObjects || sceneObjects->empty()) return Save();
  UpdateObjects(*sceneObjects, saveFactories.empty() ? ResourceManager::SavePartFactories() : saveFactories);
}

void SaveAndRestore::DumpState(nlohmann::json& state) const {
  // Stays true if a later reload is refused, so "restored" and "refused" can appear together.
  state["restored"] = restored_;
  if (!refused_.empty()) state["refused"] = refused_;
}

}  // namespace Database
