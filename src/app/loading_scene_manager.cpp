/*
 * Unloads by destroying the manager's owner object; without an instance the call does nothing.
 */
#include "app/loading_scene_manager.h"

#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(LoadingSceneManager);

void LoadingSceneManager::UnloadLoadingScene() {
  if (LoadingSceneManager* self = Instance()) self->GetWorld().Destroy(&self->Owner());
}
