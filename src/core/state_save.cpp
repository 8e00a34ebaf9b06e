/*
 * Keeps one live StateSaveManager in a static reference and relays build-change notices through
 * the static StateChanged event. Raising that event needs no manager. A manager claims the
 * reference when created, and a later one destroys its own object.
 */
#include "core/state_save.h"

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

StateSaveManager* StateSaveManager::Instance() { return _instance.Get(); }

StateSaveManager* StateSaveManager::Instance(kx::World& world) {
  if (StateSaveManager* live = _instance.Get()) return live;
  kx::SceneObject* object = world.CreateObject("StateSaveManager");
  StateSaveManager* made = object->AddComponent<StateSaveManager>();
  // AddComponent may already have run OnCreate, which claims the reference; it is filled here if
  // still empty.
  if (!_instance.Get()) _instance.Reset(made);
  object->MarkPersistent();
  return _instance.Get();
}

void StateSaveManager::SetInstance(StateSaveManager* manager) { _instance.Reset(manager); }

void StateSaveManager::NotifyStateChanged(SceneObjects sceneObjects, Factories saveFactories) {
  StateChanged.Raise(sceneObjects, saveFactories);
}

void StateSaveManager::OnCreate() {
  StateSaveManager* current = _instance.Get();
  if (!current) {
    _instance.Reset(this);
    Owner().MarkPersistent();
  } else if (current != this) {
    GetWorld().Destroy(&Owner());
  }
}

KX_REGISTER_COMPONENT(StateSaveManager);
