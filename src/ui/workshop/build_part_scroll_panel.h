#pragma once
// A slot's part list at the bottom of the build panel: one tile per item in a snapping
// horizontal scroller. Scrolling previews the centred item on the gun; the action button (and
// a tap on the centred tile) equips it ("Tap To Equip") or starts its unlock ("Tap To Unlock").
// Hiding the list drops an uncommitted preview. The list destroys itself once hidden (owner).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/show_hidable.h"
#include "engine/core/object.h"

class IBuildItem;
class ItemablePartBuilder;
class StepScroller;
class BuildPartTileUI;
namespace kx::ui {
class RectTransform;
class Text;
class Button;
}  // namespace kx::ui

class BuildPartScrollPanel : public ShowHidable {
  KX_COMPONENT(BuildPartScrollPanel)
 public:
  kx::Event<IBuildItem*> OnSelectionChanged;
  kx::Event<IBuildItem*> OnEquipped;

  kx::Ref<kx::ui::RectTransform> contentPanel;
  std::string tileTemplate = "ui/build_part_tile";
  kx::Ref<StepScroller> _stepScroller;
  // [0] the "equipped" marker, [1] the action button with a text child.
  std::vector<kx::Ref<kx::SceneObject>> equippedAndNonEquippedGos;
  kx::Ref<kx::ui::Text> _titleTxt;
  float tileWidth = 190.0f;
  float tileSpacing = 18.0f;
  std::string buySound = "buy";
  std::string equipSound = "equip";

  ItemablePartBuilder* BuilderPart() const { return slot_.Get(); }
  // Creates the tiles now; the scroller is placed on the next frame, then HasSetup and
  // `onSetup`. A slot without items never sets up.
  void SetUp(ItemablePartBuilder* slot, std::function<void()> onSetup);
  bool HasSetup() const { return hasSetup_; }
  int CurrentIndex() const;
  std::optional<int> SelectionIndex() const;
  int TileCount() const { return static_cast<int>(tiles_.size()); }
  BuildPartTileUI* TileAt(int index) const;
  StepScroller* Scroller() const { return _stepScroller.Get(); }
  void RefreshEquippedUI();
  void TabToUnlock();
  void TabToSelectOrEquipped();
  // The action button: what tapping the centred tile does.
  void OnClickAction();
  std::string ActionText() const;

  void Show(bool animate, std::function<void()> completed = {}) override;
  void Hide(bool animate, std::function<void()> completed = {}) override;
  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void OnStepScrollerSelectionChanged(int index);
  void OnTileClicked(BuildPartTileUI* tile);
  kx::ui::Button* ActionButton() const;

  kx::Ref<ItemablePartBuilder> slot_;
  std::vector<kx::Ref<BuildPartTileUI>> tiles_;
  std::function<void()> onSetup_;
  bool tilesCreated_ = false;
  bool hasSetup_ = false;
};
