/*
 * Registers a component whose first-frame hook marks its owning object persistent.
 */
#include "core/persist_across_scenes.h"

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"

KX_REGISTER_COMPONENT(PersistAcrossScenes);

void PersistAcrossScenes::OnFirstFrame() { Owner().MarkPersistent(); }
