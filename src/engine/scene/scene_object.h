#pragma once
// A named node of the scene tree: parent, ordered children, active flags, a transform and
// its components.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace kx {

class Scene;
class World;

class SceneObject : public Object {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // A label that code looks objects up by ("Wall", "ShootTraget"); empty when untagged.
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(const std::string& tag) const { return tag_ == tag; }
  // Layer 0..31 for query masks (bit `layer` of a mask selects the object).
  static constexpr int kLayerCount = 32;
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer >= 0 && layer < kLayerCount ? layer : 0; }
  std::uint32_t LayerBit() const { return 1u << static_cast<unsigned>(layer_); }
  World& GetWorld() const { return world_; }
  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }

  // Hierarchy.
  SceneObject* Parent() const { return parent_; }
  SceneObject& Root();
  std::size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(std::size_t index) const;
  std::vector<SceneObject*> Children() const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  // Child by name, or descendant by a path of names separated by '/'.
  SceneObject* Find(const std::string& path) const;
  bool IsChildOf(const SceneObject* ancestor) const;  // true for itself too
  void SetParent(SceneObject* parent, bool keepWorldPose = true);
  // Path of names from the root, for messages.
  std::string Path() const;

  // Activation.
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Scenes.
  Scene* GetScene() const;
  bool IsPersistent() const;
  // Keeps the object's root across single-mode scene loads.
  void MarkPersistent();
  // Template (asset) objects never run lifecycle steps.
  bool IsTemplate() const { return template_; }
  bool IsMarkedForDestroy() const { return markedForDestroy_; }
  // Sets the own active flag of a template object, which runs no lifecycle steps.
  void SetActiveWhileDormant(bool active) { activeSelf_ = active; }

  // Components.
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<A>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> component);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Self first, then ancestors.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const SceneObject* o = this; o; o = o->parent_) {
      if (!includeInactive && !o->activeInHierarchy_ && o != this) continue;
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  // Self first, then descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && !template_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }

 private:
  friend class World;
  friend class Scene;
  friend class Component;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && !template_) return;
    for (const auto& c : components_)
      if (!c->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& child : children_) child->CollectInChildren<T>(out, includeInactive);
  }
  void UpdateActiveInHierarchy(bool parentActive, std::vector<SceneObject*>& changed);

  World& world_;
  std::string name_;
  std::string tag_;
  int layer_ = 0;
  Transform transform_;
  SceneObject* parent_ = nullptr;
  Scene* scene_ = nullptr;  // for roots; children ask their root
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool template_ = false;
  bool markedForDestroy_ = false;
  bool destroying_ = false;
  bool floating_ = false;  // made dormant and not yet owned by a parent, scene or template list
};

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

}  // namespace kx
