/*
 * Leads the player through gun building as one long coroutine: enter build mode, swap a part,
 * paint a part, then return to the simulation. A step points the spotlight and the hand's caption
 * at a control, then polls game state through tutorial::WaitFor until the wanted change shows, the
 * thing waited on is gone, or the time limit passes. The flags for ignoring back, the frozen list
 * and the step name are shared by the nested coroutines, and Unwind resets them if the tutorial
 * fails midway. Objects can die during a wait, so pointers needed afterwards are held in kx::Ref
 * and tested again on resuming.
 */
#include "tutorial/gun_build_tutorial_controller.h"

#include <nlohmann/json.hpp>

#include "builder/gun_builder.h"
#include "builder/itemable_part_builder.h"
#include "builder/part_builder_kinds.h"
#include "core/build_level_manager.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "gun/gun.h"
#include "materials/material_builder.h"
#include "tutorial/gesture_highlight_panel.h"
#include "tutorial/tutorial_manager.h"
#include "tutorial/tutorial_waits.h"
#include "tutorial/ui_highlight_panel.h"
#include "ui/workshop/build_panel_script.h"
#include "ui/workshop/build_part_button.h"
#include "ui/workshop/build_part_scroll_panel.h"
#include "ui/workshop/build_part_tile_ui.h"
#include "ui/workshop/material_explorer.h"
#include "ui/workshop/simulation_panel.h"
#include "ui/workshop/step_scroller.h"
#include "ui/workshop/ui_manager.h"

KX_REGISTER_COMPONENT(Build::GunBuildTutorialController);

namespace Build {

namespace {
// Above the build panel's own handler, below pop-ups.
constexpr int kBackPriority = kx::ui::back_priority::kPanel + 50;

kx::ui::RectTransform* RectOf(kx::Component* c) { return c ? kx::ui::FindRect(c->Owner()) : nullptr; }

bool CarriesMaterialBuilder(IBuildItem* item) {
  if (!item) return false;
  for (IExtraPart* extra : item->Extras())
    if (dynamic_cast<MaterialBuilder*>(extra)) return true;
  return false;
}

// Initial builders come first, then the part builders not already listed, so {A, B} and {B, C}
// give A, B, C. The order matters: SwapSlot and PaintSlot both take early matches from it. With no
// gun or no builder the result is empty.
std::vector<IPartBuild*> Slots(::Gun* gun) {
  std::vector<IPartBuild*> out;
  IBuilder* builder = gun ? gun->Builder() : nullptr;
  if (!builder) return out;
  out = builder->InitialBuilders();
  for (IPartBuild* p : builder->PartBuilders())
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  return out;
}

// The list must belong to `slot`, so opening another slot's list does not count. PickItem asks
// twice: loosely, to learn that the tap opened the list, then with `fully`, before it reads any
// tile.
bool ListShowing(BuildPanelScript* panel, ItemablePartBuilder* slot, bool fully) {
  BuildPartScrollPanel* list = panel ? panel->CurrentlyActiveScrollPanel() : nullptr;
  if (!list || list->BuilderPart() != slot) return false;
  ShowState s = list->CurrentShowState();
  // A list without a show animation goes to Show within one call.
  return fully ? s == ShowState::Show && list->HasSetup() : s == ShowState::ShowAnimation || s == ShowState::Show;
}
}  // namespace

::Gun* GunBuildTutorialController::Gun() const {
  LevelManager* m = LevelManager::Instance();
  return m ? m->Gun() : nullptr;
}
Core::TutorialManager* GunBuildTutorialController::TutorialManager() const { return Core::TutorialManager::Instance(); }
BuildPanelScript* GunBuildTutorialController::Panel() const {
  UIManager* ui = UIManager::Instance();
  return ui ? ui->GetBuildPanelScript() : nullptr;
}

// The handler stays registered for as long as the component is enabled and answers with the
// current ignoreBack_, so steps switch the back lock by setting the flag alone.
void GunBuildTutorialController::OnEnable() {
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kBackPriority, [this] { return ignoreBack_; });
}
// Zero stands for no handler, which keeps a second disable from removing the same id again.
void GunBuildTutorialController::OnDisable() {
  if (backHandler_) GetWorld().System<kx::ui::UiSystem>().RemoveBackHandler(backHandler_);
  backHandler_ = 0;
}

// The tutorial stores this action, so the action holds the tutorial weakly; a shared pointer would
// form a cycle and neither would be freed. If the controller or the tutorial has gone by the time
// the action runs, it completes at once so that whatever waits on the completion is not left
// hanging.
std::shared_ptr<Tutorial> GunBuildTutorialController::BuildTutorial() {
  kx::Ref<GunBuildTutorialController> self(this);
  auto tutorial = std::make_shared<SimpleTutorial>();
  std::weak_ptr<SimpleTutorial> weak = tutorial;
  tutorial->SetAction([self, weak](std::function<void()> complete) {
    GunBuildTutorialController* me = self.Get();
    auto t = weak.lock();
    if (!me || !t) {
      complete();
      return;
    }
    // The coroutine resets its flags in its own closing lines, which a failure may keep it from
    // reaching, so the same state is released here.
    t->Failed.Add([self](Tutorial*) {
      if (auto* c = self.Get()) c->Unwind();
    });
    t->Watch(me->StartRoutine(me->BuildTutorialEnumerator(complete)));
  });
  return tutorial;
}

// The unlocked item may be the one already fitted. ChooseItem then returns -1 and the caller skips
// the pick.
ItemablePartBuilder* GunBuildTutorialController::SwapSlot() const {
  for (IPartBuild* p : Slots(Gun())) {
    auto* slot = dynamic_cast<GoTypePartBuilder*>(p);
    if (!slot) continue;
    for (IBuildItem* item : slot->BuildItems())
      if (!item->Locked()) return slot;
  }
  return nullptr;
}

// A MaterialTypePartBuilder with a paintable item wins even when it comes later in the order;
// otherwise the first other slot with such an item is used. The swap slot is left out, so the two
// halves of the tutorial work on different slots.
ItemablePartBuilder* GunBuildTutorialController::PaintSlot() const {
  ItemablePartBuilder* fallback = nullptr;
  for (IPartBuild* p : Slots(Gun())) {
    auto* slot = dynamic_cast<ItemablePartBuilder*>(p);
    if (!slot || slot == SwapSlot()) continue;
    for (IBuildItem* item : slot->BuildItems()) {
      if (!CarriesMaterialBuilder(item)) continue;
      if (dynamic_cast<MaterialTypePartBuilder*>(slot)) return slot;
      if (!fallback) fallback = slot;
    }
  }
  return fallback;
}

// Returns an index into BuildItems, or -1 when nothing suits. The fitted item is skipped because
// choosing it would change nothing. Say item 0 is fitted, 1 is locked and carries a material, and
// 2 is unlocked and plain: asking for a material with anyLock gives 1, without anyLock gives -1,
// and asking for no material gives 2.
int GunBuildTutorialController::ChooseItem(ItemablePartBuilder* slot, bool wantMaterial, bool anyLock) {
  if (!slot) return -1;
  std::vector<IBuildItem*> items = slot->BuildItems();
  const int selected = slot->Selected().value_or(-1);
  int unlocked = -1, locked = -1, unlockedPlain = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (i == selected) continue;
    bool fits = !wantMaterial || CarriesMaterialBuilder(items[i]);
    if (!items[i]->Locked()) {
      if (fits && unlocked < 0) unlocked = i;
      if (unlockedPlain < 0) unlockedPlain = i;
    } else if (fits && locked < 0) {
      locked = i;
    }
  }
  // An unlocked item needs no video; a locked one only when nothing else is left.
  if (unlocked >= 0) return unlocked;
  if (!wantMaterial && unlockedPlain >= 0) return unlockedPlain;
  return anyLock ? locked : -1;
}

// The caption is set before the highlight because the hand's panel sizes the caption box from its
// text and places nothing for an empty caption, so a placement that follows has to find the new
// text there.
void GunBuildTutorialController::Spotlight(kx::ui::RectTransform* target, bool fill, const std::string& caption) {
  Core::TutorialManager* manager = TutorialManager();
  if (!manager) return;
  if (auto* hand = manager->GestureHighlightPanel()) hand->SetCaption(caption);
  manager->HighlightUI(target, kOpacity, fill);
}

// The empty caption also deactivates the hand's caption box, so no old instruction stays up
// between steps.
void GunBuildTutorialController::Cleared() {
  if (auto* spotlight = TutorialManager() ? TutorialManager()->UIHighlightPanel() : nullptr) spotlight->UpdateContinues = false;
  Spotlight(nullptr, true, "");
}

// Dragging is stopped while a tile is pointed at, so the player cannot scroll it away from the
// hand. The list is remembered in frozen_ so that Unwind can release it without knowing which step
// was running; a null list is accepted and just clears that record.
void GunBuildTutorialController::FreezeList(BuildPartScrollPanel* list, bool frozen) {
  StepScroller* scroller = list ? list->Scroller() : nullptr;
  if (scroller && scroller->scoRect) scroller->scoRect->SetDragFrozen(frozen);
  frozen_.Reset(frozen ? list : nullptr);
}

void GunBuildTutorialController::Unwind() {
  ignoreBack_ = false;
  step_.clear();
  if (BuildPartScrollPanel* list = frozen_.Get()) FreezeList(list, false);
  if (auto* spot = TutorialManager() ? TutorialManager()->UIHighlightPanel() : nullptr) spot->UpdateContinues = false;
}

kx::Routine GunBuildTutorialController::Pause(float seconds) { co_await kx::WaitRealSeconds{seconds}; }

kx::Routine GunBuildTutorialController::BuildTutorialEnumerator(std::function<void()> completed) {
  const float limit = _stepTimeLimit;
  // Starts true so that a player already in build mode, for whom the first wait is skipped, still
  // passes the check below.
  bool reached = true;
  LevelManager* level = LevelManager::Instance();
  if (level && level->CurrentMode() != Mode::BuildMode) {
    UIManager* ui = UIManager::Instance();
    auto* sim = ui ? dynamic_cast<SimulateModePanelScript*>(ui->SimulateModePanel()) : nullptr;
    auto* buildBtn = sim ? sim->BuildBtn() : nullptr;
    step_ = "build";
    Spotlight(RectOf(buildBtn), true, "Tap to customise your gun");
    // A missing level manager ends the wait too, rather than letting it run to the limit; that is
    // why the instance is tested again afterwards.
    auto building = tutorial::WaitFor([] {
      LevelManager* m = LevelManager::Instance();
      return !m || m->CurrentMode() == Mode::BuildMode;
    }, limit, &reached);
    co_await building;
  }
  if (reached && LevelManager::Instance()) {
    // The order matters: the material part gives up if any panel is still on the undo stack, and
    // the swap part ends by asking the player to back out of those.
    co_await ShowGoTypeBuildEnumerator();
    co_await ShowMaterialTypeBuildEnumerator();
    // Back to the simulation: Finish. While something is still open the same button reads
    // Back and closes it first, and the caption says what the button says.
    kx::Ref<BuildPanelScript> panel(Panel());
    step_ = "finish";
    // A round lasts until the button's label changes or the simulation starts, not for a single
    // tap. With a list open, the first round waits for "Back" to turn into something else and the
    // next shows the finish caption. The cap of eight rounds and the `reached` test keep the loop
    // from going on without end.
    for (int taps = 0; reached && panel && LevelManager::Instance() && LevelManager::Instance()->CurrentMode() == Mode::BuildMode && taps < 8; ++taps) {
      const std::string label = panel->BackOrFinishText();
      Spotlight(RectOf(panel->_backOrFinish.Get()), true, label == "Back" ? "Tap to go back" : "Tap to finish");
      auto tapped = tutorial::WaitFor([panel, label] {
        LevelManager* m = LevelManager::Instance();
        return !m || !panel || m->CurrentMode() == Mode::SimulationMode || panel->BackOrFinishText() != label;
      }, limit, &reached);
      co_await tapped;
    }
  }
  // Timed-out and skipped steps arrive here as well, so the highlight is cleared and the
  // completion called however far the player got.
  step_.clear();
  ignoreBack_ = false;
  if (auto* manager = TutorialManager()) manager->ClearHighlightUI();
  if (completed) completed();
}

// Opens the slot's list, brings tile `item` to the selected position and waits for it to be
// fitted. `ok` becomes true only at the very end, so each early exit reports failure; it must
// point at something that outlives this coroutine, as the callers' own locals do while they await
// it. The raw slotPtr is used only before the first wait, and the Ref after it.
kx::Routine GunBuildTutorialController::PickItem(ItemablePartBuilder* slotPtr, int item, bool* ok) {
  const float limit = _stepTimeLimit;
  *ok = false;
  bool reached = false;
  kx::Ref<ItemablePartBuilder> slot(slotPtr);
  kx::Ref<BuildPanelScript> panel(Panel());
  BuildPartButton* button = panel ? panel->ButtonFor(slotPtr) : nullptr;
  if (!button) co_return;
  step_ = "slot";
  Spotlight(RectOf(button), true, slotPtr->Name().empty() ? "Tap a part" : "Tap the " + slotPtr->Name());
  auto opening = tutorial::WaitFor([panel, slot] { return !panel || !slot || ListShowing(panel.Get(), slot.Get(), false); }, limit, &reached);
  co_await opening;
  if (!reached || !panel || !slot) co_return;
  // From here the back action is ignored, since closing the list now would take away the tiles
  // that the next steps point at.
  ignoreBack_ = true;
  Cleared();
  auto shown = tutorial::WaitFor([panel, slot] { return !panel || !slot || ListShowing(panel.Get(), slot.Get(), true); }, limit, &reached);
  co_await shown;
  kx::Ref<BuildPartScrollPanel> list(panel ? panel->CurrentlyActiveScrollPanel() : nullptr);
  if (!reached || !list || !slot) co_return;
  BuildPartTileUI* tilePtr = list->TileAt(item);
  kx::Ref<BuildPartTileUI> tile(tilePtr);
  StepScroller* scroller = list->Scroller();
  // Part of each later wait, so a closed list or a destroyed tile ends the step at once instead of
  // after the full limit.
  auto listGone = [list, tile] { return !list || !tile || !list->Showing(); };
  // Fitting takes two taps, one to bring the tile to the selected position and one to commit. The
  // first is skipped when the scroller already rests on this item.
  if (scroller && scroller->SelectedIndex() != item) {
    step_ = "tile";
    if (auto* spot = TutorialManager() ? TutorialManager()->UIHighlightPanel() : nullptr) spot->UpdateContinues = true;
    Spotlight(RectOf(tilePtr), false, "Tap to see this part");
    FreezeList(list.Get(), true);
    // Shared rather than a plain local because the listener keeps its own copy; if the coroutine
    // is stopped before the listener is removed, a later click still writes to live memory.
    auto navigated = std::make_shared<bool>(false);
    kx::ListenerId id = tilePtr->ClickedForNavigation.Add(this, [navigated](BuildPartTileUI*) { *navigated = true; });
    kx::Ref<StepScroller> sc(scroller);
    auto tapped = tutorial::WaitFor([navigated, sc, item, listGone] { return *navigated || listGone() || (sc && sc->SelectedIndex() == item); }, limit, &reached);
    co_await tapped;
    if (tile) tile->ClickedForNavigation.Remove(id);
    // Released before the exit test below, so a timeout does not leave the list undraggable.
    FreezeList(list.Get(), false);
    if (!reached || listGone()) co_return;
    Cleared();
    // The tile is still moving while the scroller positions itself, so the next spotlight waits
    // until it has come to rest.
    auto settled = tutorial::WaitFor([sc, listGone] { return listGone() || !sc || !sc->IsAutoPositioning(); }, limit, &reached);
    co_await settled;
    if (listGone()) co_return;
  }
  step_ = "commit";
  if (auto* spot = TutorialManager() ? TutorialManager()->UIHighlightPanel() : nullptr) spot->UpdateContinues = true;
  Spotlight(RectOf(tile.Get()), false, "Tap to fit it");
  FreezeList(list.Get(), true);
  // Selected() is optional, and an empty one compares unequal to `item`, so having nothing fitted
  // keeps the wait going. A closed list ends it as well, which is why the result below checks the
  // selection again and does not rely on `reached` alone.
  auto committed = tutorial::WaitFor([slot, item, listGone] { return !slot || slot->Selected() == item || listGone(); }, limit, &reached);
  co_await committed;
  FreezeList(list.Get(), false);
  if (auto* spot = TutorialManager() ? TutorialManager()->UIHighlightPanel() : nullptr) spot->UpdateContinues = false;
  ignoreBack_ = false;
  *ok = reached && slot && slot->Selected() == item;
}

kx::Routine GunBuildTutorialController::ShowGoTypeBuildEnumerator() {
  const float limit = _stepTimeLimit;
  bool reached = false;
  Cleared();
  ItemablePartBuilder* slot = SwapSlot();
  if (!slot) {
    kx::Log::Warning("Not Implemented");
    co_return;
  }
  kx::Ref<ItemablePartBuilder> slotRef(slot);
  co_await Pause(0.7f);
  int item = ChooseItem(slot, false, false);
  bool ok = false;
  if (item >= 0 && slotRef) co_await PickItem(slot, item, &ok);
  // PickItem can leave early with back still ignored, so the flag is cleared before the player is
  // asked to go back.
  ignoreBack_ = false;
  // Back to the slot buttons.
  UIManager* ui = UIManager::Instance();
  BuildPanelScript* panel = Panel();
  if (ui && panel && ui->UndoCount() > 0) {
    step_ = "back";
    Spotlight(RectOf(panel->_backOrFinish.Get()), true, "Tap to go back");
    auto back = tutorial::WaitFor([] { return !UIManager::Instance() || UIManager::Instance()->UndoCount() == 0; }, limit, &reached);
    co_await back;
  }
  step_.clear();
}

kx::Routine GunBuildTutorialController::ShowMaterialTypeBuildEnumerator() {
  const float limit = _stepTimeLimit;
  bool reached = false;
  Cleared();
  co_await Pause(0.5f);
  // Looked up after the pause, so no raw slot pointer is held across it.
  ItemablePartBuilder* slot = PaintSlot();
  if (!slot) {
    kx::Log::Warning("Not Implemented");
    co_return;
  }
  BuildPanelScript* panelPtr = Panel();
  if (!panelPtr || (UIManager::Instance() && UIManager::Instance()->UndoCount() > 0)) co_return;
  kx::Ref<BuildPanelScript> panel(panelPtr);
  // Locked items are allowed here, unlike in the swap part, because the paint steps need an item
  // that carries a material.
  int item = ChooseItem(slot, true, true);
  bool ok = false;
  if (item >= 0) co_await PickItem(slot, item, &ok);
  if (!ok || !panel) co_return;
  kx::Ref<MaterialExplorer::MaterialExplorerPanel> explorer(dynamic_cast<MaterialExplorer::MaterialExplorerPanel*>(panel->materialExplorerPanel.Get()));
  auto open = tutorial::WaitFor([explorer] { return !explorer || (explorer->Showing() && explorer->CurrentShowState() == ShowState::Show); }, limit, &reached);
  co_await open;
  if (!reached || !explorer) co_return;
  auto explorerGone = [explorer] { return !explorer || !explorer->Showing(); };

  // The pattern.
  ITextureBuild* texture = explorer->TextureBuild();
  if (texture && explorer->upBtn) {
    const int before = texture->Selected();
    step_ = "pattern";
    Spotlight(RectOf(explorer->upBtn.Get()), true, "Tap to change the pattern");
    // Any change of pattern counts, whichever it is. TextureBuild is fetched anew on each poll
    // instead of keeping the raw pointer across the wait. A timeout here does not stop the
    // tutorial; only a closed explorer does.
    auto changed = tutorial::WaitFor([explorer, before, explorerGone] {
      return explorerGone() || !explorer->TextureBuild() || explorer->TextureBuild()->Selected() != before;
    }, limit, &reached);
    co_await changed;
    if (explorerGone()) co_return;
  }

  // The colour: a colour tile opens its swatches.
  std::vector<MaterialExplorer::IRadioTile*> tiles = explorer->Tiles();
  // Only the first tile is considered; if there is none, or it is of another kind, the colour step
  // is skipped and Apply comes next.
  auto* pattern = tiles.empty() ? nullptr : dynamic_cast<MaterialExplorer::ColorPatternUI*>(tiles.front());
  if (pattern && pattern->button) {
    kx::Ref<MaterialExplorer::ColorPatternUI> patternRef(pattern);
    step_ = "colourTile";
    Spotlight(RectOf(pattern->button.Get()), true, "Tap to pick a colour");
    auto swatches = tutorial::WaitFor([patternRef, explorerGone] {
      if (explorerGone() || !patternRef) return true;
      MaterialExplorer::ColorSwatchPanel* s = patternRef->SwatchPanel();
      return s && s->CurrentShowState() == ShowState::Show;
    }, limit, &reached);
    co_await swatches;
    if (explorerGone() || !patternRef) co_return;
    kx::Ref<MaterialExplorer::ColorSwatchPanel> swatch(patternRef->SwatchPanel());
    if (reached && swatch) {
      Cleared();
      co_await Pause(0.5f);
      // Takes the first existing tile that is not the current colour, since choosing the current
      // one would not end the wait below: with 0 selected it picks 1, with 3 selected it picks 0.
      int choice = -1;
      for (int i = 0; swatch && i < static_cast<int>(swatch->Tiles().size()); ++i)
        if (i != swatch->Selected() && swatch->Tiles()[i]) {
          choice = i;
          break;
        }
      if (choice >= 0 && swatch) {
        const int before = swatch->Selected();
        step_ = "swatch";
        Spotlight(RectOf(swatch->Tiles()[choice].Get()), false, "Tap a colour");
        auto picked = tutorial::WaitFor([swatch, before, explorerGone] { return explorerGone() || !swatch || swatch->Selected() != before; }, limit, &reached);
        co_await picked;
        if (explorerGone()) co_return;
      }
    }
  }

  // Apply: it is on only while something changed.
  kx::Ref<kx::ui::Button> apply(explorer->applyBtn.Get());
  if (apply) {
    // If Apply is off, the button gets two more seconds to come on, and the step is then skipped
    // rather than pointing at a button that cannot be pressed.
    if (!apply->IsInteractable()) {
      kx::Log::Error("Something Wrong");
      auto on = tutorial::WaitFor([apply] { return !apply || apply->IsInteractable(); }, 2.0f, &reached);
      co_await on;
    }
    if (apply && apply->IsInteractable()) {
      auto clicked = std::make_shared<bool>(false);
      kx::ListenerId id = apply->onClick.Add(this, [clicked] { *clicked = true; });
      step_ = "apply";
      Spotlight(RectOf(apply.Get()), true, "Tap to apply");
      // Applying may close the explorer, so either the click or the closing ends the wait.
      auto applied = tutorial::WaitFor([clicked, explorerGone] { return *clicked || explorerGone(); }, limit, &reached);
      co_await applied;
      if (apply) apply->onClick.Remove(id);
    }
  }
  step_.clear();
}

void GunBuildTutorialController::DumpState(nlohmann::json& state) const {
  state["step"] = step_;
  state["ignoringBack"] = ignoreBack_;
}

}  // namespace Build
