#pragma once
// Keeps a gun's build: on Init it restores the stored snapshot onto the gun (or records the
// template's state when there is none or the stored one is refused), and on a state-save
// notice it records the gun anew and stores it under "save_object" + the gun object's name.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "core/state_save.h"
#include "engine/scene/component.h"
#include "storage/saved_builds/save_node.h"

namespace Database {

class SaveAndRestore : public kx::Component, public IInitializable {
  KX_COMPONENT(SaveAndRestore)
 public:
  // Objects neither recorded nor restored, with their subtrees; compared without case.
  std::vector<std::string> ignoreNames;

  bool Initialized() const override { return initialized_; }
  void Init() override;
  // Reads the stored tree again and restores it.
  void Refresh();
  // Restores the current tree when restoreCurrent is set; otherwise as Refresh().
  void Refresh(bool restoreCurrent);
  // Records the gun, adopts the result and stores it.
  void Save();

  // The current snapshot; null before Init.
  const SaveNode* CurrentTree() const { return _saveNode.get(); }
  // The reason the stored entry was last refused, or empty.
  const std::string& RefusedReason() const { return refused_; }

  // Records the object and its subtree, or null when its name is ignored.
  std::unique_ptr<SaveNode> ToSave(kx::SceneObject& object, SaveNode* parent) const;

  void VisitFields(kx::FieldVisitor& v) override { v("ignoreNames", ignoreNames); }
  // The gun's builder (the component naming the build objects) must initialise after this one,
  // so that its slots read the restored scene.
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool IsIgnored(const std::string& name) const;
  std::unique_ptr<SaveNode> Record(kx::SceneObject& object, SaveNode* parent, int depth) const;
  void SetSaveNode(std::unique_ptr<SaveNode> tree);
  // Reads, checks and restores the stored entry; false (logged, current tree kept) when the
  // entry is absent or refused.
  bool RestoreStored();
  void Restore(const SaveNode& node, kx::SceneObject& target, const std::set<kx::SceneObject*>& switchable, bool root);
  std::set<kx::SceneObject*> SwitchableObjects() const;
  void Write();
  void UpdateObjects(const std::vector<kx::SceneObject*>& objects, const std::vector<SavePartFactory*>& factories);
  SaveNode* NodeOf(kx::SceneObject& object);
  void OnStateChanged(StateSaveManager::SceneObjects sceneObjects, StateSaveManager::Factories saveFactories);

  std::unique_ptr<SaveNode> _saveNode;
  std::string refused_;
  bool restored_ = false;
  bool initialized_ = false;
  bool listening_ = false;
};

}  // namespace Database
