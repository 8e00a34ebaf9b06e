#pragma once
// The build panel: slot buttons over the gun's parts, the open slot's part list at the bottom,
// the statistics with the previewed differences, and Back / Finish. Each list opening is one
// step of the UI root's back stack; Back undoes it, Finish (empty stack) saves the build and
// returns to simulation mode once the gun is at rest.
#include <functional>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "core/show_hidable.h"
#include "engine/core/object.h"
#include "ui/workshop/material_explorer.h"

class IBuilder;
class IBuildItem;
class IPartBuild;
class PartBuild;
class ItemablePartBuilder;
class BuildPartButton;
class BuildPartScrollPanel;
class StatsPanel;
class PopUpPanel;
class IMaterialSlotExplorer;
namespace kx::ui {
class Button;
class RectTransform;
class Text;
}  // namespace kx::ui

class BuildPanelScript : public ShowHidable, public IResolve, public MaterialExplorer::IBottomArea {
  KX_COMPONENT(BuildPanelScript)
 public:
  kx::Event<> OnInitialized;
  kx::Event<BuildPanelScript*, bool> OnSubMenuStateChanged;
  kx::Event<IPartBuild*> PartBuildSelectionChanged;
  // A material slot became shown (or none: null) while no explorer is set.
  kx::Event<IPartBuild*> MaterialSlotShown;

  kx::Ref<kx::ui::RectTransform> buttonContentPanel;
  std::string buildPartScrollPanelTemplate = "ui/build_part_list";
  kx::Ref<kx::ui::RectTransform> buildPartScrollPanelContainer;
  // A component implementing IMaterialSlotExplorer (the material explorer panel); may be empty.
  kx::Ref<kx::Component> materialExplorerPanel;
  kx::Ref<kx::ui::Button> _backOrFinish;
  kx::Ref<StatsPanel> _statsPanel;
  kx::Ref<PopUpPanel> _popUpPanel;
  // A line of help that follows what the panel shows (may be empty).
  kx::Ref<kx::ui::Text> _hintTxt;

  // Creates the slot buttons (hidden); the panel itself stays hidden. Once.
  void Init(IBuilder* builder);
  bool Initialized() const { return initialized_; }
  IBuilder* Builder() const;

  void Show(bool animate, std::function<void()> completed = {}) override;
  void Hide(bool animate, std::function<void()> completed = {}) override;
  void Resolve(std::function<void()> onComplete) override;

  void OnRequestToPartBuild(IPartBuild* slot);

  // The bottom of the screen, shared by the part list and the material explorer's swatches:
  // an open list gives way to the explorer's swatches.
  bool BottomClear() const override;
  void RequestToClearBottom(MaterialExplorer::MaterialExplorerPanel& user) override;
  void AddToBackStack(std::shared_ptr<UndoCommand> command) override;
  void OnClickBackOrFinish();
  std::string BackOrFinishText() const;
  bool ShowingSubMenu() const { return static_cast<bool>(currentList_); }
  BuildPartScrollPanel* CurrentlyActiveScrollPanel() const { return currentList_.Get(); }
  BuildPartButton* ButtonFor(const IPartBuild* slot) const;
  std::vector<IPartBuild*> ShownSlots() const;
  bool FinishPending() const { return finishPending_; }

  void VisitFields(kx::FieldVisitor& v) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
  void OnLateFrame() override;

 private:
  struct SlotButton {
    kx::Ref<PartBuild> slot;
    kx::Ref<BuildPartButton> button;
  };
  IMaterialSlotExplorer* Explorer() const;
  bool PopUpBlocking() const;
  void SetBuilders(const std::vector<IPartBuild*>& slots, bool active);
  // A new list for the slot becomes the current one; shown once set up if still current.
  BuildPartScrollPanel* OpenList(ItemablePartBuilder* slot, std::function<void()> onShown);
  void SetCurrentList(BuildPartScrollPanel* list);
  void OnScrollPanelEquipped(IBuildItem* item);
  void RefreshStats();
  // Places the shown buttons and flips a label above its button where it would cover another.
  void ArrangeButtons();

  kx::Ref<kx::Component> builder_;
  std::vector<SlotButton> buttons_;
  std::vector<kx::Ref<PartBuild>> shown_;
  kx::Ref<BuildPartScrollPanel> currentList_;
  bool initialized_ = false;
  bool finishPending_ = false;
  kx::ListenerId backHandler_ = 0;
};
