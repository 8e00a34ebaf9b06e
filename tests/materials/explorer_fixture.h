/*
 * Wires the explorer panel to Paint's world, gun and builder, so that tests can drive it without
 * the workshop scene. A tap on a tile goes to the panel, which takes a swatch panel from the pool
 * and asks the bottom area for room; the panel's completion event gives the room back. Time
 * belongs to the test: an animated state ends once its animator is marked finished and frames are
 * stepped. The fixture holds raw pointers to objects owned by the world, so they are valid only
 * while those objects live.
 */
#pragma once
// A material explorer built in code next to a painted part: four tile positions, two pooled
// swatch panels, buttons and a slider, a preview renderer, and a bottom area that records its
// exchanges with the part list and the back stack. Panels animate only when a held animator
// is given, so that a hide can be caught halfway.
#include <memory>
#include <vector>

#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_animator.h"
#include "engine/ui/selectable.h"
#include "materials/paint_fixture.h"
#include "ui/workshop/material_explorer.h"

namespace painttest {

// An animator whose states finish only when the test says so.
class HeldAnimator : public kx::Component, public kx::ui::IStateAnimator {
  KX_COMPONENT(HeldAnimator)
 public:
  // Read on every query and not reset by Play, so a state started while this is true counts as
  // complete from the outset.
  bool finished = false;
  void Play(const std::string& state, int) override { state_ = state; }
  // Claims every state, so no show or hide is skipped for want of one.
  bool HasState(const std::string&, int) const override { return true; }
  std::string CurrentStateName(int) const override { return state_; }
  float NormalizedTime(int) const override { return finished ? 1.0f : 0.0f; }

 private:
  std::string state_;
};

// Stands in for the part list and the back stack. Requests are granted at once, so the panel finds
// the bottom clear as soon as its request returns.
struct RecordingBottom : MaterialExplorer::IBottomArea {
  // True while the part list holds the bottom area. A request clears it, and the handler added in
  // Explorer's constructor sets it again.
  bool partListShown = true;
  int clearRequests = 0;
  std::vector<std::shared_ptr<UndoCommand>> backStack;
  bool BottomClear() const override { return !partListShown; }
  void RequestToClearBottom(MaterialExplorer::MaterialExplorerPanel&) override {
    ++clearRequests;
    partListShown = false;
  }
  void AddToBackStack(std::shared_ptr<UndoCommand> command) override { backStack.push_back(std::move(command)); }
  // The workshop's Back: runs the last command.
  bool Back() {
    if (backStack.empty()) return false;
    // The command is copied and popped before it runs: the copy keeps it alive, and Execute may
    // then change the stack freely.
    auto command = backStack.back();
    backStack.pop_back();
    command->Execute();
    return true;
  }
};

struct Explorer : Paint {
  using Panel = MaterialExplorer::MaterialExplorerPanel;
  Panel* panel = nullptr;
  RecordingBottom bottom;
  kx::MeshRenderer* preview = nullptr;
  HeldAnimator* panelAnim = nullptr;
  std::vector<kx::SceneObject*> positions;

  // Without animatedPanel the panel has no animator. The swatch panels get one either way, marked
  // finished so that by default they hold nothing up.
  explicit Explorer(bool animatedPanel = false) {
    kx::SceneObject* rig = tw->CreateObject("ExplorerRig");
    preview = tw->CreateObject("Preview", rig)->AddComponent<kx::MeshRenderer>();
    kx::SceneObject* holder = tw->CreateObject("Explorer");
    // Kept inactive while its references are filled in, so the panel does not come alive half
    // wired.
    holder->SetActive(false);
    panel = holder->AddComponent<Panel>();
    if (animatedPanel) {
      panelAnim = holder->AddComponent<HeldAnimator>();
      panel->anim.Reset(panelAnim);
    }
    panel->textureMeshRenderer.Reset(preview);
    kx::SceneObject* tile = tw->CreateObject("TileTemplate", holder);
    // Templates stay inactive, since they serve only as the source of the tiles.
    tile->SetActive(false);
    tile->AddComponent<MaterialExplorer::ColorPatternUI>();
    panel->colorTemplate.Reset(tile);
    // Four positions suit the default palette's four colour properties, which the explorer tests
    // check.
    for (int i = 0; i < 4; ++i) {
      positions.push_back(tw->CreateObject("Tile" + std::to_string(i), holder));
      panel->_tileTransform.emplace_back(positions.back());
    }
    for (int i = 0; i < 2; ++i) {
      // Created at the root instead of under the holder, so their active state does not depend on
      // the panel's.
      kx::SceneObject* swatches = tw->CreateObject("Swatches" + std::to_string(i));
      swatches->SetActive(false);
      auto* sp = swatches->AddComponent<MaterialExplorer::ColorSwatchPanel>();
      swatchAnims.push_back(swatches->AddComponent<HeldAnimator>());
      swatchAnims.back()->finished = true;
      sp->anim.Reset(swatchAnims.back());
      kx::SceneObject* swatch = tw->CreateObject("SwatchTemplate", swatches);
      swatch->SetActive(false);
      auto* tileUi = swatch->AddComponent<MaterialExplorer::ColorTileUI>();
      tileUi->selectedEffectGo.Reset(tw->CreateObject("Ring", swatch));
      sp->colorTileUiTemplate.Reset(swatch);
      panel->colorSwatchPanels.emplace_back(sp);
      swatchPanels.push_back(sp);
    }
    auto button = [&](const char* name) {
      kx::SceneObject* o = tw->CreateObject(name, holder);
      o->AddComponent<kx::ui::RectTransform>();
      return o->AddComponent<kx::ui::Button>();
    };
    panel->applyBtn.Reset(button("Apply"));
    panel->revertBtn.Reset(button("Revert"));
    panel->unlockBtn.Reset(button("Unlock"));
    // The panel keeps the address of a member and the handler below captures this, so an Explorer
    // must not be copied or moved once built.
    panel->SetBottomArea(&bottom);
    panel->OnCompleteUseBottomSpace.Add([this](Panel*) { bottom.partListShown = true; });
  }
  MaterialExplorer::ColorPatternUI* Tile(int i) { return static_cast<MaterialExplorer::ColorPatternUI*>(panel->Tiles().at(i)); }
  // A tile must be open, because Selected() is dereferenced unchecked. The result can still be
  // null if that tile holds no swatch panel.
  MaterialExplorer::ColorSwatchPanel* OpenSwatches() { return Tile(*panel->Selected())->SwatchPanel(); }
  void Step(int frames = 1) { tw.Step(0.05f, frames); }

  std::vector<MaterialExplorer::ColorSwatchPanel*> swatchPanels;
  std::vector<HeldAnimator*> swatchAnims;
};

}  // namespace painttest
