/*
 * Lets the player change the colours and pattern of one MaterialBuilder in a preview, then save or
 * revert them. Attach wraps the builder's builds and listens to them. A tile click goes through
 * SetSelected to ColorPatternUI, which borrows a swatch panel; a chosen swatch sets the build's
 * index, and the build's event updates tile, preview and buttons. The builds are held by plain
 * pointer, so they are used only while the builder lives, and Detach must come before the next
 * Attach. Hide reverts unsaved changes, and a show requested during a hide animation waits in
 * pendingShow_.
 */
#include "ui/workshop/material_explorer.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "builder/item_unlock.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/ui/canvas.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "materials/material_builder.h"

KX_REGISTER_COMPONENT(MaterialExplorer::ColorTileUI);
KX_REGISTER_COMPONENT(MaterialExplorer::ColorSwatchPanel);
KX_REGISTER_COMPONENT(MaterialExplorer::ColorPatternUI);
KX_REGISTER_COMPONENT(MaterialExplorer::MaterialExplorerPanel);

namespace MaterialExplorer {

namespace {

// A copy of `original` under `parent`, switched on, filling its parent's rectangle.
kx::SceneObject* MakeFrom(kx::SceneObject& original, kx::SceneObject* parent) {
  kx::SceneObject* made = original.GetWorld().Instantiate(original, parent, false);
  made->SetActive(true);
  return made;
}

// Anchors on opposite corners with zero offset and zero size delta make the object match the slot
// at any size. A null slot leaves it under the parent it already has.
void Place(kx::SceneObject& object, kx::SceneObject* slot) {
  if (!slot) return;
  object.SetParent(slot, false);
  if (auto* rect = object.GetComponent<kx::ui::RectTransform>()) {
    rect->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    rect->SetAnchoredPosition({0.0f, 0.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
  }
}

void SetActive(const kx::Ref<kx::SceneObject>& object, bool active) {
  if (kx::SceneObject* o = object.Get()) o->SetActive(active);
}

}  // namespace

// Swatches.

kx::Color ColorTileUI::color() const { return displayImg ? displayImg->color : kx::Color(0.0f); }
void ColorTileUI::SetColor(const kx::Color& c) {
  // Alpha is forced to 1, so the swatch is opaque whatever alpha the item's colour carries.
  if (kx::ui::Image* img = displayImg.Get()) img->SetColor(kx::Color(c.r, c.g, c.b, 1.0f));
}
bool ColorTileUI::selected() const { return selectedEffectGo && selectedEffectGo->ActiveSelf(); }
void ColorTileUI::SetSelected(bool value) { SetActive(selectedEffectGo, value); }
void ColorTileUI::SetLocked(bool locked) { SetActive(lockBadge, locked); }

void ColorTileUI::OnEnable() {
  // The id is kept so that OnDisable removes this very listener; otherwise enabling the tile again
  // would make one click count twice.
  if (kx::ui::Button* b = button.Get()) clickId_ = b->onClick.Add(this, [this] { Click(); });
}
void ColorTileUI::OnDisable() {
  if (kx::ui::Button* b = button.Get()) b->onClick.Remove(clickId_);
  clickId_ = 0;
}

void ColorTileUI::VisitFields(kx::FieldVisitor& v) {
  v("selectedEffectGo", selectedEffectGo);
  v("displayImg", displayImg);
  v("button", button);
  v("lockBadge", lockBadge);
}

void ColorSwatchPanel::SetColors(const std::vector<IColorItem*>& colors) {
  // The comparison is by item pointer, so the same list given again returns without touching a
  // tile.
  if (colors == colors_) return;
  colors_ = colors;
  kx::SceneObject* parent = content ? content.Get() : &Owner();
  // References to destroyed tiles go first: the sizes compared below must count live tiles, and
  // the last loop uses each one without a null check.
  std::erase_if(_colorTileUis, [](const kx::Ref<ColorTileUI>& t) { return !t; });
  while (_colorTileUis.size() < colors_.size()) {
    kx::SceneObject* source = colorTileUiTemplate.Get();
    if (!source) {
      kx::Log::Error(Owner().Path() + ": colorTileUiTemplate is not set; no swatches are shown");
      // Stopping here leaves fewer tiles than colours, which is fine for the last loop because it
      // counts tiles.
      break;
    }
    auto* tile = MakeFrom(*source, parent)->GetComponent<ColorTileUI>();
    if (!tile) {
      kx::Log::Error(Owner().Path() + ": the swatch template has no ColorTileUI");
      break;
    }
    tile->OnClicked.Add(this, [this](ColorTileUI* t) { OnTileClicked(t); });
    _colorTileUis.emplace_back(tile);
  }
  // Going from 6 colours to 4 destroys the last two tiles; the first four are kept and recoloured
  // below.
  while (_colorTileUis.size() > colors_.size()) {
    if (ColorTileUI* t = _colorTileUis.back().Get()) GetWorld().Destroy(&t->Owner());
    _colorTileUis.pop_back();
  }
  for (std::size_t i = 0; i < _colorTileUis.size(); ++i) {
    ColorTileUI* t = _colorTileUis[i].Get();
    t->SetColor(colors_[i]->color());
    // The badge needs both answers: an item that is locked but was not preLocked shows none.
    t->SetLocked(colors_[i]->GetLockDetails().preLocked && colors_[i]->Locked());
    t->SetSelected(static_cast<int>(i) == _selected);
  }
}

// Moves the highlight and raises no event, so ShowColour can call it in answer to a build's change
// without starting a loop. An index with no tile keeps the present highlight.
void ColorSwatchPanel::SetSelected(int index) {
  if (index < 0 || index == _selected || index >= static_cast<int>(_colorTileUis.size())) return;
  // The list may have shrunk since _selected was set, so the old index is checked too.
  if (_selected >= 0 && _selected < static_cast<int>(_colorTileUis.size()))
    if (ColorTileUI* old = _colorTileUis[_selected].Get()) old->SetSelected(false);
  _selected = index;
  if (ColorTileUI* now = _colorTileUis[index].Get()) now->SetSelected(true);
}

void ColorSwatchPanel::OnTileClicked(ColorTileUI* tile) {
  for (std::size_t i = 0; i < _colorTileUis.size(); ++i)
    if (_colorTileUis[i].Get() == tile) {
      SetSelected(static_cast<int>(i));
      // Raised even when the clicked tile was already the selected one.
      OnSelectionChanged.Raise(static_cast<int>(i));
      return;
    }
}

void ColorSwatchPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("colorTileUiTemplate", colorTileUiTemplate);
  v("content", content);
  v("title", title);
}

void ColorSwatchPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!colorTileUiTemplate) report.Error("colorTileUiTemplate is not set");
  else if (!colorTileUiTemplate->GetComponent<ColorTileUI>()) report.Error("the swatch template has no ColorTileUI");
}

// Colour tiles.

void ColorPatternUI::OnEnable() {
  if (kx::ui::Button* b = button.Get()) clickId_ = b->onClick.Add(this, [this] { OnClickButton(); });
}
void ColorPatternUI::OnDisable() {
  if (kx::ui::Button* b = button.Get()) b->onClick.Remove(clickId_);
  clickId_ = 0;
}
// Takes the tile's listener off the build, which belongs to the builder and may outlive the tile.
void ColorPatternUI::OnDestroy() { SetColorBuild(nullptr, nullptr); }

void ColorPatternUI::SetColorBuild(IColorBuild* build, kx::Object* owner) {
  // The old listener has to go before _colorBuild and buildOwner_ are replaced, as the old build
  // cannot be reached afterwards.
  if (IColorBuild* old = colorBuild(); old && buildListener_) old->OnSelectionChanged().Remove(buildListener_);
  buildListener_ = 0;
  _colorBuild = build;
  buildOwner_.Reset(owner);
  if (!build) return;
  // Shown by hand once, because the event tells only of later changes.
  ShowColour(build->selected());
  buildListener_ = build->OnSelectionChanged().Add(this, [this](int i) { ShowColour(i); });
}

void ColorPatternUI::SetDisplayName(const std::string& name) {
  displayName_ = name;
  if (label) label->SetText(name);
}

void ColorPatternUI::ShowColour(int index) {
  if (!colorBuild() || index < 0 || index >= static_cast<int>(_colorBuild->colors().size())) return;
  const kx::Color c = _colorBuild->colors()[index]->color();
  if (kx::ui::Image* img = colorImage.Get()) img->SetColor(kx::Color(c.r, c.g, c.b, 1.0f));
  // The reference is held only while this tile is open, so a closed tile changes just its own
  // image.
  if (ColorSwatchPanel* panel = _colorSwatchPanel.Get()) panel->SetSelected(index);
}

void ColorPatternUI::OnClickButton() {
  // The panel turns interaction off while a swatch panel is opening, and clicks are dropped until
  // then.
  if (interaction_) onClick_.Raise(this);
}

void ColorPatternUI::OnSwatchChosen(int index) {
  // Nothing but the build is set here; the tile's image and the preview follow through their
  // listeners on the build.
  if (IColorBuild* build = colorBuild()) build->SetSelected(index);
}

// Opening borrows a swatch panel, listens to it, fills it and shows it; closing stops listening,
// hides it and gives it back. onFinished is used on every path: called at once when there is
// nothing to animate, otherwise handed to Show or Hide.
void ColorPatternUI::SetSelected(bool selected, std::function<void()> onFinished) {
  _selected = selected;
  SetActive(selectedGm, selected);
  MaterialExplorerPanel* provider = provider_.Get();
  if (IBottomArea* bottom = provider ? provider->BottomArea() : nullptr) bottom->SetContentColorsActive(selected);
  IColorBuild* build = colorBuild();
  if (selected) {
    if (!_colorSwatchPanel && provider) _colorSwatchPanel.Reset(provider->GetColorSwatchPanel());
    ColorSwatchPanel* panel = _colorSwatchPanel.Get();
    if (!panel || !build) {
      if (onFinished) onFinished();
      return;
    }
    swatchListener_ = panel->OnSelectionChanged.Add(this, [this](int i) { OnSwatchChosen(i); });
    // The colours come first, because SetSelected checks the index against the tiles that
    // SetColors makes.
    panel->SetColors(build->colors());
    panel->SetSelected(build->selected());
    if (panel->title) panel->title->SetText(displayName_.empty() ? build->propertyName() : displayName_);
    if (!panel->Showing()) panel->Show(true, std::move(onFinished));
    else if (onFinished) onFinished();
    return;
  }
  ColorSwatchPanel* panel = _colorSwatchPanel.Get();
  // Cleared before the hide, so whatever Hide runs already finds this tile without a panel.
  _colorSwatchPanel.Reset();
  if (!panel) {
    if (onFinished) onFinished();
    return;
  }
  panel->OnSelectionChanged.Remove(swatchListener_);
  swatchListener_ = 0;
  if (panel->Showing() && panel->CurrentShowState() != ShowState::HideAnimation) panel->Hide(true, std::move(onFinished));
  else if (onFinished) onFinished();
  // Given back while its hide animation may still be running; GetColorSwatchPanel passes over a
  // panel in that state.
  if (provider) provider->ReturnColorSwatchPanel(panel);
}

void ColorPatternUI::VisitFields(kx::FieldVisitor& v) {
  v("selectedGm", selectedGm);
  v("colorImage", colorImage);
  v("button", button);
  v("label", label);
}

// The panel.

void MaterialExplorerPanel::SetBottomArea(IBottomArea* bottom) {
  bottom_ = bottom;
  // The interface itself carries no lifetime, so a life token is taken when the area is also a
  // kx::Object. Any other area is used for as long as it is set, and its owner must clear it here
  // before destroying it.
  auto* object = dynamic_cast<kx::Object*>(bottom);
  bottomTracked_ = object != nullptr;
  bottomLife_ = object ? object->Life() : std::weak_ptr<kx::LifeToken>{};
}

// A tracked area is returned only while its token is alive, so fetch it for each use and do not
// keep the pointer.
IBottomArea* MaterialExplorerPanel::BottomArea() const {
  if (!bottom_ || !bottomTracked_) return bottom_;
  auto life = bottomLife_.lock();
  return life && life->alive ? bottom_ : nullptr;
}

bool MaterialExplorerPanel::BuilderAlive() const { return _materialBuilder.Get() != nullptr; }

std::vector<IColorBuild*> MaterialExplorerPanel::ColorBuilds() const {
  std::vector<IColorBuild*> out;
  // The wrappers point into the builder, so they are not read once it is gone.
  if (!BuilderAlive()) return out;
  for (const auto& d : _colorBuilds) out.push_back(d.Build());
  return out;
}

ITextureBuild* MaterialExplorerPanel::TextureBuild() const {
  return BuilderAlive() && _textureBuild ? _textureBuild->Build() : nullptr;
}

const std::vector<IRadioTile*> MaterialExplorerPanel::Tiles() const {
  std::vector<IRadioTile*> out;
  for (const auto& t : _tileList)
    if (t) out.push_back(t.Get());
  return out;
}

// One changed colour, or a change in the pattern build, is enough. Without a live builder the
// answer is false, which makes Save and Revert do nothing.
bool MaterialExplorerPanel::Dirty() const {
  if (!BuilderAlive()) return false;
  for (const auto& d : _colorBuilds)
    if (d.Dirty()) return true;
  return _textureBuild && _textureBuild->Dirty();
}

bool MaterialExplorerPanel::SelectedPatternLocked() const {
  ITextureBuild* build = TextureBuild();
  if (!build) return false;
  const int i = build->Selected();
  // An index outside the list, which RefreshButtons names "Original", counts as not locked.
  return i >= 0 && i < static_cast<int>(build->Textures().size()) && build->Textures()[i]->Locked();
}

void MaterialExplorerPanel::SetMaterialBuilder(MaterialBuilder* builder) {
  // The same builder again changes nothing. Null while wrappers remain goes on, though: the
  // builder has died, and Detach still has to clear what pointed into it.
  if (builder == _materialBuilder.Get() && (builder || _colorBuilds.empty())) return;
  // The order matters: reverting and closing the open tile both need the builds that Detach lets
  // go.
  if (BuilderAlive() && Dirty()) Revert();
  SetSelected(std::nullopt);
  Detach();
  if (builder) Attach(builder);
}

// Adds to the lists of wrappers and listeners, so the previous builder must have been detached
// first.
void MaterialExplorerPanel::Attach(MaterialBuilder* builder) {
  FindRig();
  _materialBuilder.Reset(builder);
  // Refreshed before the builds are read, so the wrappers start from its current state.
  builder->Refresh();
  for (IColorBuild* build : builder->ColorBuilds()) {
    _colorBuilds.emplace_back(build);
    colourListeners_.emplace_back(build, build->OnSelectionChanged().Add(this, [this](int i) { OnBuildChanged(i); }));
  }
  if (ITextureBuild* build = builder->textureBuild()) {
    _textureBuild.emplace(build);
    patternListener_ = {build, build->SelectionChanged().Add(this, [this](int i) { OnBuildChanged(i); })};
  }
  builder->PreviewDropRequested.Add(this, [this] { CloseAndRevert(); });
  // Set silently, since a slider event would run OnTilingChanged and write the scale back into the
  // build.
  if (_TextureScale && _textureBuild) _TextureScale->SetValueWithoutNotify(_textureBuild->Build()->TexScale());
  RefreshPreview();
  SetUpTiles();
  RefreshButtons();
}

void MaterialExplorerPanel::Detach() {
  // The listeners hang on builds reached by plain pointer, so they are removed only if the builder
  // is still alive; the records are cleared either way.
  if (MaterialBuilder* old = _materialBuilder.Get()) {
    for (auto& [build, id] : colourListeners_) build->OnSelectionChanged().Remove(id);
    if (patternListener_.first) patternListener_.first->SelectionChanged().Remove(patternListener_.second);
    old->PreviewDropRequested.RemoveOwner(this);
  }
  colourListeners_.clear();
  patternListener_ = {nullptr, 0};
  _colorBuilds.clear();
  _textureBuild.reset();
  _materialBuilder.Reset();
  // The tiles themselves stay and are used again by the next SetUpTiles.
  for (auto& t : _tileList)
    if (ColorPatternUI* tile = t.Get()) tile->SetColorBuild(nullptr, nullptr);
}

// Matches the number of tiles to the colour properties, limited by the tile positions: 5
// properties with 4 positions log an error and give 4 tiles.
void MaterialExplorerPanel::SetUpTiles() {
  std::erase_if(_tileList, [](const kx::Ref<ColorPatternUI>& t) { return !t; });
  std::size_t wanted = _colorBuilds.size();
  if (wanted > _tileTransform.size()) {
    kx::Log::Error(Owner().Path() + ": " + std::to_string(wanted) + " colour properties but " +
                   std::to_string(_tileTransform.size()) + " tile positions; the extra properties get no tile");
    wanted = _tileTransform.size();
  }
  while (_tileList.size() < wanted) {
    kx::SceneObject* source = colorTemplate.Get();
    ColorPatternUI* tile = source ? MakeFrom(*source, tileParent ? tileParent.Get() : &Owner())->GetComponent<ColorPatternUI>() : nullptr;
    if (!tile) {
      kx::Log::Error(Owner().Path() + ": colorTemplate is not set or has no ColorPatternUI");
      break;
    }
    // Added once, when the tile is made, so a tile used for several builders still reports a click
    // once.
    tile->OnClick().Add(this, [this](IRadioTile* t) { OnTileClick(t); });
    _tileList.emplace_back(tile);
  }
  while (_tileList.size() > wanted) {
    if (ColorPatternUI* t = _tileList.back().Get()) {
      // Unhooked before it is destroyed, so the build's event cannot reach a tile on its way out.
      t->SetColorBuild(nullptr, nullptr);
      GetWorld().Destroy(&t->Owner());
    }
    _tileList.pop_back();
  }
  for (std::size_t i = 0; i < _tileList.size(); ++i) {
    ColorPatternUI* tile = _tileList[i].Get();
    // The builder goes along as the owner of the build, since the build is only a pointer into it.
    tile->SetColorBuild(_colorBuilds[i].Build(), _materialBuilder.Get());
    tile->SetProvider(this);
    tile->SetDisplayName("COLOUR " + std::to_string(i + 1));
    tile->SetInteraction(true);
    Place(tile->Owner(), _tileTransform[i].Get());
  }
}

void MaterialExplorerPanel::RefreshPreview() {
  kx::MeshRenderer* preview = textureMeshRenderer.Get();
  MaterialBuilder* builder = _materialBuilder.Get();
  if (!preview || !builder || !_textureBuild) return;
  const kx::Material* look = builder->LookMaterial();
  if (!look) return;
  // The renderer gets the builder's look first and its own tiling after it. A scale of 1.5 becomes
  // 0.5 on both axes.
  preview->SetMaterial(*look);
  const float t = _textureBuild->Build()->TexScale() / 3.0f;
  preview->SetVector(TEXTURE_SCALE_PROP, kx::Vec4(t, t, 0.0f, 0.0f));
}

// Heard from the colour builds and the pattern build alike, so the index alone would not say what
// it counts and is ignored.
void MaterialExplorerPanel::OnBuildChanged(int) {
  RefreshPreview();
  RefreshState();
}

void MaterialExplorerPanel::OnTileClick(IRadioTile* tile) {
  for (std::size_t i = 0; i < _tileList.size(); ++i)
    if (_tileList[i].Get() == tile) return SetSelected(static_cast<int>(i));
}

void MaterialExplorerPanel::EnableTiles() {
  for (auto& t : _tileList)
    if (ColorPatternUI* tile = t.Get()) tile->SetInteraction(true);
}

// Opens the tile at `index`, or closes the open one when there is no index. Moving from tile to
// tile closes the old one first.
void MaterialExplorerPanel::SetSelected(std::optional<int> index) {
  // Also covers closing when nothing is open, so Hide and SetMaterialBuilder can call this freely.
  if (index == _selected) return;
  if (index && (*index < 0 || *index >= static_cast<int>(_tileList.size()) || !_tileList[*index])) {
    kx::Log::Error(Owner().Path() + ": there is no colour tile " + std::to_string(*index));
    return;
  }
  // The undo command and the show callback may both outlive the panel.
  kx::Ref<MaterialExplorerPanel> self(this);
  if (_selected) {
    if (*_selected < static_cast<int>(_tileList.size()))
      if (ColorPatternUI* open = _tileList[*_selected].Get()) open->SetSelected(false, {});
    EnableTiles();
  } else if (IBottomArea* bottom = BottomArea()) {
    // Reached only when no tile was open: moving between tiles keeps the bottom space and adds no
    // second entry to the back stack.
    if (!bottom->BottomClear()) bottom->RequestToClearBottom(*this);
    bottom->AddToBackStack(std::make_shared<UndoCommand>([self] {
      if (MaterialExplorerPanel* panel = self.Get()) panel->SetSelected(std::nullopt);
    }));
  }
  _selected = index;
  if (index) {
    // Clicks stay off until the swatch panel has finished showing. This has to precede the call
    // below, which may call back at once; in the other order the tiles would remain switched off.
    for (auto& t : _tileList)
      if (ColorPatternUI* tile = t.Get()) tile->SetInteraction(false);
    _tileList[*index]->SetSelected(true, [self] {
      if (MaterialExplorerPanel* panel = self.Get()) panel->EnableTiles();
    });
  } else {
    // Raised when the open tile closes and no other takes its place.
    OnCompleteUseBottomSpace.Raise(this);
  }
}

void MaterialExplorerPanel::SetCurrentProgressState(ProgressState state) {
  if (_progressState == state) return;
  const std::optional<ProgressState> old = _progressState;
  _progressState = state;
  // Reports the bottom space as free after a save or revert with no tile open. With one open,
  // SetSelected reports it on closing; the first state ever set reports nothing.
  if (!_selected && old == ProgressState::Modified && state == ProgressState::Saved) OnCompleteUseBottomSpace.Raise(this);
  RefreshButtons();
}

void MaterialExplorerPanel::RefreshState() {
  SetCurrentProgressState(Dirty() ? ProgressState::Modified : ProgressState::Saved);
  RefreshButtons();  // the lock of the pattern may have changed with the state unchanged
}

void MaterialExplorerPanel::RefreshButtons() {
  const bool modified = _progressState == ProgressState::Modified;
  const bool locked = SelectedPatternLocked();
  // A locked pattern can be previewed and reverted, but not applied.
  if (kx::ui::Button* b = applyBtn.Get()) b->interactable = modified && !locked;
  if (kx::ui::Button* b = revertBtn.Get()) b->interactable = modified;
  SetActive(lockEffectGO, locked);
  SetActive(_priceGroup, locked);
  if (kx::ui::Button* b = unlockBtn.Get()) b->Owner().SetActive(locked);
  if (patternName) {
    ITextureBuild* build = TextureBuild();
    const int i = build ? build->Selected() : -1;
    patternName->SetText(build && i >= 0 && i < static_cast<int>(build->Textures().size()) ? build->Textures()[i]->Name() : "Original");
  }
}

void MaterialExplorerPanel::Show(bool animate, std::function<void()> onFinished) {
  if (!BuilderAlive() && !pendingShow_) throw std::logic_error(kNoBuilder);
  if (CurrentShowState() == ShowState::HideAnimation) {
    pendingShow_ = PendingShow{_materialBuilder, animate, std::move(onFinished)};
    return;
  }
  if (Showing()) {
    // Already shown, so there is nothing to wait for and the caller is answered at once.
    if (onFinished) onFinished();
    return;
  }
  if (ITextureBuild* build = TextureBuild(); build && _TextureScale) _TextureScale->SetValueWithoutNotify(build->TexScale());
  ShowHidable::Show(animate, std::move(onFinished));
}

bool MaterialExplorerPanel::IsMaterialSlot(const IPartBuild* slot) const {
  return dynamic_cast<const MaterialBuilder*>(slot) != nullptr;
}

void MaterialExplorerPanel::SetMaterialBuilder(IPartBuild* slot) {
  // A slot of another kind casts to null, which closes the open tile and detaches the present
  // builder.
  auto* builder = dynamic_cast<MaterialBuilder*>(slot);
  if (builder != GetMaterialBuilder()) SetMaterialBuilder(builder);
}

void MaterialExplorerPanel::ShowFor(MaterialBuilder* builder, bool animate, std::function<void()> onFinished) {
  if (!builder) throw std::logic_error(kNoBuilder);
  // A panel on its way out cannot take a new builder, so the request is kept, and the callback in
  // Hide starts it. A newer request replaces an older one.
  if (CurrentShowState() == ShowState::HideAnimation) {
    pendingShow_ = PendingShow{kx::Ref<MaterialBuilder>(builder), animate, std::move(onFinished)};
    return;
  }
  SetMaterialBuilder(builder);
  Show(animate, std::move(onFinished));
}

void MaterialExplorerPanel::OnShowCompleted() { SetCurrentProgressState(ProgressState::Saved); }

void MaterialExplorerPanel::Hide(bool animate, std::function<void()> onFinished) {
  // Hiding also cancels a show that was still waiting.
  pendingShow_.reset();
  // Reverted at once, while the renderer still wears this builder's material.
  if (Dirty()) Revert();
  SetSelected(std::nullopt);
  // Detached before the animation starts, which is why a waiting show carries its own reference to
  // its builder.
  Detach();
  kx::Ref<MaterialExplorerPanel> self(this);
  ShowHidable::Hide(animate, [self, onFinished = std::move(onFinished)] {
    // The caller's function may destroy the panel or ask for another show, so the panel and its
    // pending request are looked at afterwards.
    if (onFinished) onFinished();
    MaterialExplorerPanel* panel = self.Get();
    if (!panel) return;
    panel->SetCurrentProgressState(ProgressState::Saved);
    if (auto pending = std::move(panel->pendingShow_)) {
      // Moving from an optional leaves it holding an empty shell, so it is reset before ShowFor,
      // which may store a new request. If the builder has died meanwhile, the request is dropped.
      panel->pendingShow_.reset();
      if (MaterialBuilder* builder = pending->builder.Get()) panel->ShowFor(builder, pending->animate, std::move(pending->onFinished));
    }
  });
}

void MaterialExplorerPanel::CloseAndRevert() {
  pendingShow_.reset();
  // Hide does its own revert, so the second branch serves a panel that is closed or already
  // hiding.
  if (Showing() && CurrentShowState() != ShowState::HideAnimation) Hide(false);
  else if (Dirty()) Revert();
}

void MaterialExplorerPanel::NextPattern() {
  ITextureBuild* build = TextureBuild();
  if (!build || build->Textures().empty()) {
    kx::Log::Error(Owner().Path() + ": no patterns to step through");
    return;
  }
  const int n = static_cast<int>(build->Textures().size());
  // Wraps round: with 5 patterns, 4 goes to 0, and an index of -1 also goes to 0.
  build->SetSelected(build->Selected() + 1 >= n ? 0 : build->Selected() + 1);
  RefreshPreview();
  RefreshState();
}

void MaterialExplorerPanel::PreviousPattern() {
  ITextureBuild* build = TextureBuild();
  if (!build || build->Textures().empty()) {
    kx::Log::Error(Owner().Path() + ": no patterns to step through");
    return;
  }
  const int n = static_cast<int>(build->Textures().size());
  // Wraps the other way: with 5 patterns, 0 goes to 4, as does -1.
  build->SetSelected(build->Selected() - 1 < 0 ? n - 1 : build->Selected() - 1);
  RefreshPreview();
  RefreshState();
}

void MaterialExplorerPanel::OnTilingChanged(float value) {
  ITextureBuild* build = TextureBuild();
  if (!build) return;
  build->SetTexScale(value);
  // Refreshed directly, as the listener on the build is for its selection, not its scale.
  RefreshPreview();
  RefreshState();
}

void MaterialExplorerPanel::Save() {
  if (!Dirty()) return;
  // A locked pattern holds back the whole save, changed colours included, so colours and pattern
  // are applied together.
  if (SelectedPatternLocked()) {
    kx::Log::Warning("the selected pattern is locked; unlock it before applying");
    return;
  }
  for (auto& d : _colorBuilds) d.Save();
  if (_textureBuild) _textureBuild->Save();
  RefreshState();
}

void MaterialExplorerPanel::Revert() {
  if (!Dirty()) return;
  for (auto& d : _colorBuilds) d.Revert();
  if (_textureBuild) _textureBuild->Revert();
  // The slider follows the reverted scale silently, so that it does not count as a new change.
  if (_TextureScale && _textureBuild) _TextureScale->SetValueWithoutNotify(_textureBuild->Build()->TexScale());
  RefreshPreview();
  RefreshState();
}

void MaterialExplorerPanel::Unlock() {
  if (!SelectedPatternLocked()) return;
  ITextureBuild* build = TextureBuild();
  // Fixed at the click, so stepping to another pattern before the answer does not change which one
  // is unlocked.
  const int index = build->Selected();
  kx::Ref<MaterialExplorerPanel> self(this);
  kx::Ref<MaterialBuilder> builder = _materialBuilder;
  ItemPurchaseHandler::BuyTheItemWithCoins(*build->Textures()[index], [self, builder, index](bool unlocked) {
    MaterialBuilder* b = builder.Get();
    if (!unlocked || !b || !b->textureBuild()) return;
    // Read again from the builder, because the list may have changed while the purchase was open;
    // the index is checked against it for the same reason.
    const auto& textures = b->textureBuild()->Textures();
    // The per-gun key, through the pattern's decorator.
    if (index < static_cast<int>(textures.size())) textures[index]->SetLocked(false);
    if (MaterialExplorerPanel* panel = self.Get()) panel->RefreshButtons();
  }, false, false);
}

// Takes a panel out of the pool until ReturnColorSwatchPanel puts it back. When one tile replaces
// another, the first panel may still be hiding, so the second one is lent.
ColorSwatchPanel* MaterialExplorerPanel::GetColorSwatchPanel() {
  for (auto it = colorSwatchPanels.begin(); it != colorSwatchPanels.end(); ++it) {
    ColorSwatchPanel* panel = it->Get();
    if (panel && panel->CurrentShowState() != ShowState::HideAnimation) {
      colorSwatchPanels.erase(it);
      return panel;
    }
  }
  kx::Log::Error(Owner().Path() + ": no swatch panel is free");
  return nullptr;
}

void MaterialExplorerPanel::ReturnColorSwatchPanel(ColorSwatchPanel* panel) {
  if (!panel) return;
  // A panel given back twice is kept once; otherwise two tiles could borrow the same one.
  for (const auto& p : colorSwatchPanels)
    if (p.Get() == panel) return;
  colorSwatchPanels.emplace_back(panel);
}

// Fills only what is still empty, and runs on enabling and on each Attach, so a preview rig that
// appears later is still found. The renderer is looked for on "Preview", under the camera's
// parent.
void MaterialExplorerPanel::FindRig() {
  if (!previewCamera) previewCamera.Reset(kx::Camera::FindByTag(GetWorld(), kPreviewCameraTag));
  kx::Camera* camera = previewCamera.Get();
  if (!textureMeshRenderer && camera && camera->Owner().Parent())
    if (kx::SceneObject* preview = camera->Owner().Parent()->Find("Preview")) textureMeshRenderer.Reset(preview->GetComponent<kx::MeshRenderer>());
}

void MaterialExplorerPanel::OnEnable() {
  ShowHidable::OnEnable();
  FindRig();
  // A missing button still takes a place, with id 0, so the ids stay at fixed positions: 0 to 4
  // for the buttons and 5 for the slider.
  auto hook = [this](kx::ui::Button* b, void (MaterialExplorerPanel::*action)()) {
    if (b) buttonListeners_.push_back(b->onClick.Add(this, [this, action] { (this->*action)(); }));
    else buttonListeners_.push_back(0);
  };
  buttonListeners_.clear();
  hook(applyBtn.Get(), &MaterialExplorerPanel::Save);
  hook(revertBtn.Get(), &MaterialExplorerPanel::Revert);
  hook(unlockBtn.Get(), &MaterialExplorerPanel::Unlock);
  hook(upBtn.Get(), &MaterialExplorerPanel::NextPattern);
  hook(downBtn.Get(), &MaterialExplorerPanel::PreviousPattern);
  if (kx::ui::Slider* s = _TextureScale.Get()) buttonListeners_.push_back(s->onValueChanged.Add(this, [this](float v) { OnTilingChanged(v); }));
  // Both buttons stay visible; RefreshButtons changes only whether they can be pressed.
  SetActive(applyBtn ? kx::Ref<kx::SceneObject>(&applyBtn->Owner()) : kx::Ref<kx::SceneObject>(), true);
  SetActive(revertBtn ? kx::Ref<kx::SceneObject>(&revertBtn->Owner()) : kx::Ref<kx::SceneObject>(), true);
  RefreshButtons();
}

void MaterialExplorerPanel::OnDisable() {
  ShowHidable::OnDisable();
  // OnLateFrame gives the camera its real viewport again when the panel is back.
  if (kx::Camera* camera = previewCamera.Get()) camera->viewport = kx::ViewportRect{0.0f, 0.0f, 0.0001f, 0.0001f};  // no pixels: not drawn
  // Must keep the order of the hook calls in OnEnable, because the ids are matched by position.
  kx::ui::Button* buttons[] = {applyBtn.Get(), revertBtn.Get(), unlockBtn.Get(), upBtn.Get(), downBtn.Get()};
  for (std::size_t i = 0; i < 5 && i < buttonListeners_.size(); ++i)
    if (buttons[i]) buttons[i]->onClick.Remove(buttonListeners_[i]);
  if (kx::ui::Slider* s = _TextureScale.Get(); s && buttonListeners_.size() > 5) s->onValueChanged.Remove(buttonListeners_[5]);
  buttonListeners_.clear();
}

void MaterialExplorerPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("textureMeshRenderer", textureMeshRenderer);
  v("colorTemplate", colorTemplate);
  v("tileParent", tileParent);
  v("colorSwatchPanels", colorSwatchPanels);
  v("applyBtn", applyBtn);
  v("revertBtn", revertBtn);
  v("unlockBtn", unlockBtn);
  v("upBtn", upBtn);
  v("downBtn", downBtn);
  v("lockEffectGO", lockEffectGO);
  v("_tileTransform", _tileTransform);
  v("_priceGroup", _priceGroup);
  v("_TextureScale", _TextureScale);
  v("patternName", patternName);
  v("previewWindow", previewWindow);
  v("previewCamera", previewCamera);
}

void MaterialExplorerPanel::OnLateFrame() {
  kx::Camera* camera = previewCamera.Get();
  kx::SceneObject* window = previewWindow.Get();
  auto* rect = window ? window->GetComponent<kx::ui::RectTransform>() : nullptr;
  kx::ui::Canvas* canvas = rect ? rect->RootCanvas() : nullptr;
  if (!camera || !rect || !canvas) return;
  // Canvas units times the scale factor give pixels. A 960 x 540 canvas at scale 2 is 1920 x 1080,
  // so a window at x 480 and 960 wide gets a viewport x of 0.25 and a width of 0.5.
  const kx::Vec2 screen = rect->RootCanvasRect().Size() * canvas->ScaleFactor();
  // A screen without size would mean dividing by zero; the last viewport is kept.
  if (screen.x <= 0.0f || screen.y <= 0.0f) return;
  const kx::ui::Rect r = rect->WorldRect();
  camera->viewport.x = r.x / screen.x;
  camera->viewport.y = r.y / screen.y;
  camera->viewport.w = r.width / screen.x;
  camera->viewport.h = r.height / screen.y;
}

void MaterialExplorerPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (_tileTransform.size() < 4) report.Error("_tileTransform has fewer positions than the four camouflage tints");
  // With a single panel, moving to another tile would find it still in its hide animation.
  if (colorSwatchPanels.size() < 2) report.Error("colorSwatchPanels needs at least two pooled panels");
  if (!colorTemplate || !colorTemplate->GetComponent<ColorPatternUI>()) report.Error("colorTemplate is not set or has no ColorPatternUI");
}

void MaterialExplorerPanel::DumpState(nlohmann::json& state) const {
  // Already false during the hide animation, although Showing() may still be true.
  state["shown"] = Showing() && CurrentShowState() != ShowState::HideAnimation;
  state["showState"] = static_cast<int>(CurrentShowState());
  MaterialBuilder* builder = _materialBuilder.Get();
  state["attached"] = builder != nullptr;
  state["builder"] = builder ? builder->Owner().Path() : "";
  // -1 stands for a state not set yet, and below for no open tile.
  state["progress"] = _progressState ? static_cast<int>(*_progressState) : -1;
  state["selectedTile"] = _selected ? *_selected : -1;
  state["dirty"] = Dirty();
  state["tiles"] = _tileList.size();
  state["patternLocked"] = SelectedPatternLocked();
  state["showPending"] = pendingShow_.has_value();
}

}  // namespace MaterialExplorer
