/*
 * Keeps the tree of scene objects, in which a parent's child list or a scene's root list owns each
 * placed object and the links upwards are plain pointers. Only a root carries a scene pointer, so
 * scene lookups climb to the root first. Changes of parent or active flag recompute the active
 * state down the tree, collect the objects that flipped and hand them to the world in one call.
 * Templates take part in the tree but are kept out of those calls.
 */
#include "engine/scene/scene_object.h"

#include <algorithm>
#include <sstream>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/world.h"

namespace kx {

SceneObject::SceneObject(World& world, std::string name) : world_(world), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() { MarkDestroyed(); }

SceneObject& SceneObject::Root() {
  SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return *o;
}

SceneObject* SceneObject::Child(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

std::vector<SceneObject*> SceneObject::Children() const {
  std::vector<SceneObject*> out;
  out.reserve(children_.size());
  // Destroyed children that are still attached are included, unlike in Scene::Roots.
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

int SceneObject::SiblingIndex() const {
  if (parent_) {
    const auto& list = parent_->children_;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == this) return static_cast<int>(i);
    return 0;
  }
  if (scene_) {
    const auto& list = scene_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == this) return static_cast<int>(i);
  }
  return 0;
}

void SceneObject::SetSiblingIndex(int index) {
  std::vector<std::unique_ptr<SceneObject>>* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
  if (!list || list->empty()) return;
  int current = SiblingIndex();
  // Out-of-range values are clamped, so a negative index means first and a large one means last.
  int target = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
  if (current == target) return;
  auto moving = std::move((*list)[static_cast<size_t>(current)]);
  list->erase(list->begin() + current);
  // The target is the final index, counted after the removal: moving A to 2 in A, B, C, D leaves
  // B, C, D and then gives B, C, A, D.
  list->insert(list->begin() + target, std::move(moving));
}

// Relies on the clamp in SetSiblingIndex to turn the huge index into the last one.
void SceneObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Walks down by name from this object. An empty path gives the object itself, and only the first
// live match on each level is followed, so a second child of the same name is not tried when the
// rest of the path fails.
SceneObject* SceneObject::Find(const std::string& path) const {
  const SceneObject* current = this;
  std::istringstream ss(path);
  std::string part;
  while (std::getline(ss, part, '/')) {
    // Leading, trailing and doubled slashes are ignored; the path stays relative to this object.
    if (part.empty()) continue;
    const SceneObject* next = nullptr;
    for (const auto& c : current->children_)
      if (c->name_ == part && !c->IsDestroyed()) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<SceneObject*>(current);
}

// An object counts as its own child here, which lets SetParent refuse the object itself as well as
// its descendants.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

std::string SceneObject::Path() const {
  std::string path = name_;
  for (const SceneObject* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
  return path;
}

Scene* SceneObject::GetScene() const {
  const SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

bool SceneObject::IsPersistent() const { return GetScene() && GetScene() == world_.PersistentScene(); }

void SceneObject::MarkPersistent() {
  // The whole tree moves, even when the call is made on a child, because only roots belong to a
  // scene.
  SceneObject& root = Root();
  if (root.template_ || IsDestroyed() || !root.scene_ || root.scene_ == world_.PersistentScene()) return;
  Scene* from = root.scene_;
  auto it = std::find_if(from->roots_.begin(), from->roots_.end(), [&](const auto& p) { return p.get() == &root; });
  if (it == from->roots_.end()) return;
  // Ownership is taken out first, so the erase drops an empty slot and not the object.
  auto owned = std::move(*it);
  from->roots_.erase(it);
  root.scene_ = world_.PersistentScene();
  world_.PersistentScene()->roots_.push_back(std::move(owned));
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive, std::vector<SceneObject*>& changed) {
  bool now = parentActive && activeSelf_;
  // An unchanged result here means nothing below changes either, so the branch is skipped.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Parents are listed before their children, and all entries of one call flip the same way.
  changed.push_back(this);
  for (const auto& c : children_) c->UpdateActiveInHierarchy(now, changed);
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active || IsDestroyed()) return;
  activeSelf_ = active;
  if (template_) return;
  std::vector<SceneObject*> changed;
  UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true, changed);
  // Under an inactive parent only the object's own flag changes, and the world hears nothing.
  if (changed.empty()) return;
  if (active) world_.OnObjectsActivated(changed);
  else world_.OnObjectsDeactivated(changed);
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorldPose) {
  if (IsDestroyed()) return;
  // A floating object already has no parent, yet may be set to none again in order to enter a
  // scene.
  if (parent == parent_ && !floating_) return;
  if (parent && parent->IsChildOf(this)) {
    Log::Error("Cannot make '" + Path() + "' a child of its own descendant");
    return;
  }
  // The world pose and the scene are read before Detach, since both depend on the links about to
  // change.
  Vec3 position = transform_.Position();
  Quat rotation = transform_.Rotation();
  Vec3 scale = transform_.LossyScale();
  Scene* formerScene = GetScene();

  std::unique_ptr<SceneObject> self = world_.Detach(*this);
  if (parent) {
    parent_ = parent;
    scene_ = nullptr;
    parent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    Scene* scene = formerScene ? formerScene : world_.ActiveScene();
    scene_ = scene;
    if (scene) scene->roots_.push_back(std::move(self));
    else {
      // Without the release, the object would be deleted when self goes out of scope.
      self.release();  // no scene yet: stays floating
      floating_ = true;
    }
  }

  if (keepWorldPose) {
    transform_.SetPosition(position);
    transform_.SetRotation(rotation);
    // The local scale is the world scale divided by the parent's, axis by axis: 2 under a parent
    // of 4 becomes 0.5. Where the parent's scale is 0, the world value is used undivided.
    Vec3 parentScale = parent ? parent->transform_.LossyScale() : Vec3(1.0f);
    transform_.SetLocalScale(Vec3(parentScale.x != 0 ? scale.x / parentScale.x : scale.x,
                                  parentScale.y != 0 ? scale.y / parentScale.y : scale.y,
                                  parentScale.z != 0 ? scale.z / parentScale.z : scale.z));
  }

  if (template_) return;
  std::vector<SceneObject*> changed;
  UpdateActiveInHierarchy(parent ? parent->activeInHierarchy_ : true, changed);
  if (changed.empty()) return;
  // This object is the first entry in the list, so its new state holds for all of them.
  if (activeInHierarchy_) world_.OnObjectsActivated(changed);
  else world_.OnObjectsDeactivated(changed);
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  if (IsDestroyed()) {
    Log::Error("Cannot add a component to destroyed object '" + name_ + "'");
    return nullptr;
  }
  Component* raw = component.get();
  // The owner is set before the world sees the component, as its accessors go through the owner.
  raw->owner_ = this;
  components_.push_back(std::move(component));
  if (!template_) {
    world_.RegisterComponent(*raw);
    if (activeInHierarchy_) world_.ActivateComponent(*raw);
  }
  return raw;
}

std::vector<SceneObject*> Scene::Roots() const {
  std::vector<SceneObject*> out;
  for (const auto& r : roots_)
    if (!r->IsDestroyed()) out.push_back(r.get());
  return out;
}

}  // namespace kx
