/*
 * Drives the material explorer into a preset state without user input. On each frame it waits for
 * a gun with a builder, then runs once: it enters build mode, selects the first item that carries
 * a material builder, opens the explorer on that builder and applies the preset pattern, tiling,
 * tile and colour.
 */
#include "ui/workshop/material_explorer_open_hook.h"

#include "builder/gun_builder.h"
#include "builder/part_builder_kinds.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "gun/gun.h"
#include "materials/material_builder.h"
#include "ui/workshop/material_explorer.h"

KX_REGISTER_COMPONENT(MaterialExplorer::OpenExplorerHook);

namespace MaterialExplorer {

void OpenExplorerHook::VisitFields(kx::FieldVisitor& v) {
  v("pattern", pattern);
  v("tiling", tiling);
  v("openTile", openTile);
  v("colour", colour);
}

void OpenExplorerHook::OnFrame() {
  if (done_) return;
  Build::LevelManager* manager = Build::LevelManager::Instance();
  if (!manager || !manager->Initialized() || !manager->Gun() || !manager->Gun()->builder) return;
  // Set before the work starts, so a failed lookup below logs one error and is not retried on the
  // next frame.
  done_ = true;
  GunBuilder* builder = manager->Gun()->builder.Get();
  manager->SetCurrentMode(Mode::BuildMode);
  MaterialBuilder* paint = nullptr;
  for (IPartBuild* p : builder->PartBuilders()) {
    auto* slot = dynamic_cast<MaterialTypePartBuilder*>(p);
    if (!slot) continue;
    for (IBuildItem* item : slot->BuildItems())
      for (IExtraPart* extra : item->Extras())
        if (auto* b = dynamic_cast<MaterialBuilder*>(extra); b && !paint) {
          // Once set, the !paint test stops later matches from changing the selection, though the
          // loops run on.
          paint = b;
          slot->SelectItem(item->Id());
          if (slot->CurrentState() == ItemablePartBuilder::State::WaitingForCommit) slot->CommitSelection();
        }
  }
  MaterialExplorerPanel* panel = GetWorld().FindObjectOfType<MaterialExplorerPanel>(true);
  if (!paint || !panel) {
    kx::Log::Error("OpenExplorerHook: no material builder or no explorer in the scene");
    return;
  }
  panel->ShowFor(paint, false);
  if (ITextureBuild* t = paint->textureBuild()) {
    // With 4 textures, 0 to 3 are applied; -1 or 4 leaves the current pattern.
    if (pattern >= 0 && pattern < static_cast<int>(t->Textures().size())) t->SetSelected(pattern);
    if (tiling > 0.0f) panel->OnTilingChanged(tiling);
  }
  if (openTile >= 0 && openTile < static_cast<int>(panel->Tiles().size())) {
    panel->SetSelected(openTile);
    // openTile indexes both lists, so tiles and colour builds must share one order; without a
    // valid openTile, colour is ignored.
    if (colour >= 0) paint->ColorBuilds().at(openTile)->SetSelected(colour);
  }
}

}  // namespace MaterialExplorer
