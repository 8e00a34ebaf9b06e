/*
 * Hooks the click of the Button on the same object to a mode switch; without a Button, or without
 * a level manager at click time, nothing happens.
 */
#include "ui/workshop/build_mode_button.h"

#include "engine/camera/camera.h"
#include "core/build_level_manager.h"
#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/selectable.h"

KX_REGISTER_COMPONENT(BuildModeButton);

void BuildModeButton::OnCreate() {
  if (auto* b = Owner().GetComponent<kx::ui::Button>())
    b->onClick.Add(this, [] {
      if (Build::LevelManager* lm = Build::LevelManager::Instance()) lm->SetCurrentMode(Mode::BuildMode);
    });
}
