/*
 * Runs the workshop's slot buttons and the part list that opens from them. Init makes one inactive
 * button per itemable slot, Show reveals the builder's initial set, and a tap opens a list and
 * pushes an undo entry that brings back the former slots and list. The shared state is shown_ and
 * currentList_, set through SetBuilders and SetCurrentList so that buttons, material explorer and
 * listeners stay in step. With nothing left to undo, the back button requests a finish, which
 * OnFrame carries out once the gun is at rest. Init comes before Show, which has no slots to
 * display without a builder.
 */
#include "ui/workshop/build_panel_script.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "ads/ads_manager.h"
#include "builder/gun_builder.h"
#include "core/build_level_manager.h"
#include "engine/camera/camera.h"
#include "core/pop_up_panel.h"
#include "core/undo_command.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"
#include "gun/gun.h"
#include "storage/resource_manager.h"
#include "ui/workshop/build_part_button.h"
#include "ui/workshop/build_part_scroll_panel.h"
#include "ui/workshop/build_part_tile_ui.h"
#include "ui/workshop/material_slot_explorer.h"
#include "ui/workshop/step_scroller.h"
#include "ui/workshop/stats_panel.h"
#include "ui/workshop/ui_manager.h"

KX_REGISTER_COMPONENT(BuildPanelScript);

namespace {
PartBuild* AsPart(IPartBuild* p) { return dynamic_cast<PartBuild*>(p); }
}  // namespace

void BuildPanelScript::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("buttonContentPanel", buttonContentPanel);
  v("buildPartScrollPanelTemplate", buildPartScrollPanelTemplate);
  v("buildPartScrollPanelContainer", buildPartScrollPanelContainer);
  v("materialExplorerPanel", materialExplorerPanel);
  v("_backOrFinish", _backOrFinish);
  v("_statsPanel", _statsPanel);
  v("_popUpPanel", _popUpPanel);
  v("_hintTxt", _hintTxt);
}

// The reference is held as a component and cast back to the interface on each call, so a destroyed
// builder reads as null here.
IBuilder* BuildPanelScript::Builder() const { return dynamic_cast<IBuilder*>(builder_.Get()); }
IMaterialSlotExplorer* BuildPanelScript::Explorer() const { return dynamic_cast<IMaterialSlotExplorer*>(materialExplorerPanel.Get()); }
bool BuildPanelScript::PopUpBlocking() const {
  PopUpPanel* p = _popUpPanel.Get();
  return p && p->Blocking();
}

void BuildPanelScript::Init(IBuilder* builder) {
  // A second run would add another set of buttons and another click handler.
  if (initialized_) return;
  builder_.Reset(dynamic_cast<kx::Component*>(builder));
  if (auto* explorer = dynamic_cast<MaterialExplorer::MaterialExplorerPanel*>(materialExplorerPanel.Get())) explorer->SetBottomArea(this);
  auto* gunBuilder = dynamic_cast<GunBuilder*>(builder);
  kx::ui::RectTransform* parent = buttonContentPanel.Get();
  if (builder && parent) {
    for (IPartBuild* p : builder->PartBuilders()) {
      auto* slot = dynamic_cast<ItemablePartBuilder*>(p);
      if (!slot) continue;
      GunBuilder::ButtonAndPartBuild details;
      if (gunBuilder) details = gunBuilder->GetUIDetailsForPartBuilder(slot);
      kx::SceneObject* tmpl = details.ButtonTemplate();
      kx::SceneObject* made = tmpl ? GetWorld().Instantiate(*tmpl, &parent->Owner()) : nullptr;
      if (!made) {
        kx::Log::Error("Something Wrong: no button template for slot '" + slot->Name() + "'");
        // Only this slot goes without a button; the others are still built.
        continue;
      }
      made->SetName("Slot_" + slot->Name());
      auto* button = made->GetComponent<BuildPartButton>();
      if (!button) button = made->AddComponent<BuildPartButton>();
      button->SetBuilderItem(slot);
      button->TargetPoint.Reset(details.TargetTransform());
      // The click handler holds a reference instead of the raw pointer, so a tap after the slot is
      // gone does nothing.
      kx::Ref<ItemablePartBuilder> slotRef(slot);
      if (auto* b = made->GetComponent<kx::ui::Button>())
        b->onClick.Add(this, [this, slotRef] {
          if (ItemablePartBuilder* s = slotRef.Get()) OnRequestToPartBuild(s);
        });
      // Buttons start inactive; SetBuilders activates them when their slot is shown.
      made->SetActive(false);
      buttons_.push_back({kx::Ref<PartBuild>(slot), kx::Ref<BuildPartButton>(button)});
    }
  }
  if (kx::ui::Button* b = _backOrFinish.Get()) b->onClick.Add(this, [this] { OnClickBackOrFinish(); });
  initialized_ = true;
  OnInitialized.Raise();
}

BuildPartButton* BuildPanelScript::ButtonFor(const IPartBuild* slot) const {
  for (const auto& sb : buttons_)
    if (sb.slot.Get() && static_cast<const IPartBuild*>(sb.slot.Get()) == slot) return sb.button.Get();
  return nullptr;
}

std::vector<IPartBuild*> BuildPanelScript::ShownSlots() const {
  std::vector<IPartBuild*> out;
  for (const auto& s : shown_)
    if (s) out.push_back(s.Get());
  return out;
}

// Appears without animation whatever `animate` says, so `completed` runs before the call returns.
// A call while already showing stops at the first line and does not run it.
void BuildPanelScript::Show(bool animate, std::function<void()> completed) {
  if (Showing()) return;
  ShowHidable::Show(false);
  // Only real showings count towards the rating prompt.
  ResourceManager::PassRate();
  if (IBuilder* b = Builder()) SetBuilders(b->InitialBuilders(), true);
  // Registered only while showing; Hide takes it out again.
  if (Build::LevelManager* lm = Build::LevelManager::Instance()) lm->AddToResolveBeforeExit(this);
  RefreshStats();
  (void)animate;
  if (completed) completed();
}

void BuildPanelScript::Hide(bool animate, std::function<void()> completed) {
  if (!Showing()) return;
  // A finish still waiting for the gun is dropped, otherwise OnFrame could carry it out after the
  // panel has closed.
  finishPending_ = false;
  SetBuilders(ShownSlots(), false);
  if (Build::LevelManager* lm = Build::LevelManager::Instance()) lm->RemoveFromResolveBeforeExit(this);
  // A visible list hides first and is destroyed by the listener from SetCurrentList; one that was
  // never shown gets no such change of state and is destroyed here.
  if (BuildPartScrollPanel* list = currentList_.Get(); list && list->Showing()) list->Hide(animate);
  else if (list) GetWorld().Destroy(&list->Owner());
  SetCurrentList(nullptr);
  ShowHidable::Hide(false);
  if (completed) completed();
}

void BuildPanelScript::Resolve(std::function<void()> onComplete) {
  // Leaving with unsaved changes: nothing is kept or asked.
  if (onComplete) onComplete();
}

// Adds the given slots to the shown set or removes them from it, leaving the rest as they were,
// then matches the material explorer to the result. Adding a slot twice keeps one entry, and
// removing one that is not shown changes nothing.
void BuildPanelScript::SetBuilders(const std::vector<IPartBuild*>& slots, bool active) {
  std::vector<kx::Ref<PartBuild>> set = shown_;
  auto has = [&](PartBuild* p) { return std::any_of(set.begin(), set.end(), [p](const kx::Ref<PartBuild>& r) { return r.Get() == p; }); };
  IMaterialSlotExplorer* explorer = Explorer();
  for (IPartBuild* s : slots) {
    PartBuild* part = AsPart(s);
    if (!part) continue;
    bool itemable = dynamic_cast<ItemablePartBuilder*>(s) != nullptr;
    bool material = explorer && explorer->IsMaterialSlot(s);
    // Slots that are neither itemable nor a material slot have nothing to show here.
    if (!itemable && !material) continue;
    if (BuildPartButton* b = ButtonFor(s)) {
      b->Owner().SetActive(active);
      // Placed at once, so that a button just activated does not wait for the late frame to reach
      // its part.
      if (active) b->Follow();
    }
    if (active && !has(part)) set.emplace_back(part);
    if (!active) set.erase(std::remove_if(set.begin(), set.end(), [part](const kx::Ref<PartBuild>& r) { return r.Get() == part; }), set.end());
  }
  shown_ = set;
  // The explorer serves one slot: the earliest shown material slot, as the set keeps the order of
  // adding.
  IPartBuild* firstMaterial = nullptr;
  for (IPartBuild* s : ShownSlots())
    if (explorer && explorer->IsMaterialSlot(s)) {
      firstMaterial = s;
      break;
    }
  if (explorer) {
    IShowHideable& panel = explorer->ExplorerPanel();
    if (firstMaterial) {
      explorer->SetMaterialBuilder(firstMaterial);
      if (!panel.Showing()) panel.Show(true, {});
    } else if (!active && panel.Showing() && panel.CurrentShowState() != ShowState::HideAnimation) {
      panel.Hide(true, {});
    }
  }
}

// Creates a list for the slot, makes it current and shows it when its setup reports back;
// `onShown` is handed to the list's Show. Returns null, with the current list unchanged, if the
// slot, template or container is missing or the template has the wrong component.
BuildPartScrollPanel* BuildPanelScript::OpenList(ItemablePartBuilder* slot, std::function<void()> onShown) {
  kx::SceneObject* tmpl = GetWorld().Content().Template(buildPartScrollPanelTemplate);
  kx::ui::RectTransform* container = buildPartScrollPanelContainer.Get();
  if (!slot || !tmpl || !container) {
    kx::Log::Error("Something Wrong: cannot open a part list");
    return nullptr;
  }
  kx::SceneObject* made = GetWorld().Instantiate(*tmpl, &container->Owner());
  auto* list = made ? made->GetComponent<BuildPartScrollPanel>() : nullptr;
  if (!list) {
    kx::Log::Error("Something Wrong: the part list template has no BuildPartScrollPanel");
    if (made) GetWorld().Destroy(made);
    return nullptr;
  }
  made->SetName("PartList_" + slot->Name());
  // Set up while active (layout runs), invisible until shown.
  kx::Ref<BuildPartScrollPanel> ref(list);
  // Made current before the setup starts, since the callback below gives up on a list that is not
  // the current one.
  SetCurrentList(list);
  list->SetUp(slot, [this, ref, onShown] {
    BuildPartScrollPanel* l = ref.Get();
    if (!l || currentList_.Get() != l) return;  // replaced meanwhile: its owner destroys it
    l->Owner().SetActive(false);
    if (auto* group = l->Owner().GetComponent<kx::ui::CanvasGroup>()) group->alpha = 1.0f;
    l->Show(true, onShown);
    ItemablePartBuilder* s = l->BuilderPart();
    // When the selected item is the one already fitted, no equip event is needed to reveal its
    // extra slots, so the equip path is run directly.
    if (s && s->Selected() && s->Selected() == s->CurrentlyActive()) OnScrollPanelEquipped(s->GetItem(*s->Selected()));
  });
  if (auto* group = made->GetComponent<kx::ui::CanvasGroup>()) group->alpha = 0.0f;
  return list;
}

// Opens the tapped slot's list in place of the current one, hides the slot buttons and records how
// to go back.
void BuildPanelScript::OnRequestToPartBuild(IPartBuild* partBuilder) {
  if (!Showing() || PopUpBlocking()) return;
  // Taps while a list sets up are ignored.
  if (BuildPartScrollPanel* l = currentList_.Get(); l && !l->HasSetup()) return;
  auto* slot = dynamic_cast<ItemablePartBuilder*>(partBuilder);
  if (!slot) {
    kx::Log::Error("Not Implemented");
    return;
  }
  if (slot->BuildItems().empty()) return;  // nothing to list
  // Tapping the slot whose list is already open would only rebuild the same list and add a useless
  // undo entry.
  if (BuildPartScrollPanel* l = currentList_.Get(); l && l->BuilderPart() == slot) return;
  // Taken before anything changes: this set and the former list's slot are the state the undo
  // entry returns to.
  std::vector<kx::Ref<PartBuild>> remembered = shown_;
  kx::Ref<ItemablePartBuilder> rememberedSlot(currentList_ ? currentList_->BuilderPart() : nullptr);
  if (BuildPartScrollPanel* l = currentList_.Get(); l && l->Showing()) l->Hide(true);
  auto rememberedSlots = [remembered] {
    std::vector<IPartBuild*> out;
    for (const auto& r : remembered)
      if (r) out.push_back(r.Get());
    return out;
  };
  if (!OpenList(slot, {})) return;
  // Only after the list has opened, so a failed opening leaves the buttons on screen.
  SetBuilders(rememberedSlots(), false);
  Build::UIManager* ui = Build::UIManager::Instance();
  if (!ui) return;
  // The undo entry can outlive the panel, so it holds a reference and, if the panel is gone, just
  // reports completion.
  kx::Ref<BuildPanelScript> self(this);
  ui->AddToBackStack(std::make_shared<UndoCommand>(UndoCommand::ActionWithCallback(
      [self, remembered, rememberedSlot, rememberedSlots](std::function<void()> onComplete) {
        BuildPanelScript* panel = self.Get();
        if (!panel) {
          if (onComplete) onComplete();
          return;
        }
        // Slots revealed after this step, such as the extras of an equipped item, are hidden
        // before the remembered ones return. If A was remembered and A and B are shown now, only B
        // is removed.
        std::vector<IPartBuild*> since;
        for (IPartBuild* s : panel->ShownSlots())
          if (std::none_of(remembered.begin(), remembered.end(), [s](const kx::Ref<PartBuild>& r) { return r.Get() == AsPart(s); }))
            since.push_back(s);
        panel->SetBuilders(since, false);
        if (BuildPartScrollPanel* l = panel->currentList_.Get()) {
          if (l->Showing()) l->Hide(true);
          else panel->GetWorld().Destroy(&l->Owner());
        }
        panel->SetCurrentList(nullptr);
        panel->SetBuilders(rememberedSlots(), true);
        // If a list was open before, it is opened again and reports completion itself once shown;
        // otherwise completion is reported here. Going from slot A's list to slot B's list and
        // then back thus ends in A's list again.
        ItemablePartBuilder* back = rememberedSlot.Get();
        if (!back || !panel->OpenList(back, onComplete)) {
          if (onComplete) onComplete();
        }
      })));
}

// A list still setting up does not count as occupying the bottom, because it is not showing yet.
bool BuildPanelScript::BottomClear() const {
  BuildPartScrollPanel* list = currentList_.Get();
  return !list || !list->Showing();
}

// The list only hides: its undo entry stays, so Back still returns to the slot buttons.
void BuildPanelScript::RequestToClearBottom(MaterialExplorer::MaterialExplorerPanel&) {
  if (BuildPartScrollPanel* list = currentList_.Get(); list && list->Showing()) list->Hide(true);
}

void BuildPanelScript::AddToBackStack(std::shared_ptr<UndoCommand> command) {
  if (Build::UIManager* ui = Build::UIManager::Instance()) ui->AddToBackStack(std::move(command));
}

// The one place where a list becomes current: moves the panel's subscriptions from the old list to
// the new one and tells listeners.
void BuildPanelScript::SetCurrentList(BuildPartScrollPanel* list) {
  BuildPartScrollPanel* old = currentList_.Get();
  if (old == list) return;
  // Raised only between no list and some list; swapping one list for another is not a change of
  // state. Listeners run before currentList_ is updated, so they should use the argument.
  if ((old == nullptr) != (list == nullptr)) OnSubMenuStateChanged.Raise(this, list != nullptr);
  if (old) {
    old->OnSelectionChanged.RemoveOwner(this);
    old->OnEquipped.RemoveOwner(this);
  }
  currentList_.Reset(list);
  if (list) {
    list->OnSelectionChanged.Add(this, [this](IBuildItem*) { RefreshStats(); });
    list->OnEquipped.Add(this, [this](IBuildItem* item) { OnScrollPanelEquipped(item); });
    kx::Ref<BuildPartScrollPanel> ref(list);
    // Subscribed in the list's own name, not the panel's, so it survives the removal above: a
    // replaced list still destroys itself when its hiding ends. The reference avoids touching a
    // list that has already gone.
    list->ShowStateChanged.Add(list, [ref](IShowHideable*, bool showing) {
      if (BuildPartScrollPanel* l = ref.Get(); l && !showing && l->HasSetup()) l->GetWorld().Destroy(&l->Owner());
    });
  }
  // Sent for every change of list, with null when none is left.
  PartBuildSelectionChanged.Raise(list ? list->BuilderPart() : nullptr);
}

// Refreshes the stats, then leaves only the item's extra slots on screen. A null item refreshes
// the stats and keeps the buttons as they are.
void BuildPanelScript::OnScrollPanelEquipped(IBuildItem* item) {
  BuildPartScrollPanel* list = currentList_.Get();
  if (!list) {
    kx::Log::Error("Current Active Panel Cannot Be null");
    return;
  }
  RefreshStats();
  if (!item) return;
  ItemablePartBuilder* slot = list->BuilderPart();
  // Extras count only when the selected item is the one fitted to the gun; for a mere preview the
  // extras stay empty and every shown slot is hidden.
  bool committedShown = slot && slot->Selected() && slot->Selected() == slot->CurrentlyActive();
  std::vector<IPartBuild*> extras;
  if (committedShown)
    for (IExtraPart* e : item->Extras())
      if (auto* p = dynamic_cast<IPartBuild*>(e)) extras.push_back(p);
  // Extras already on screen are kept out of the removal, so their buttons and the explorer are
  // not switched off and on again. With A and B shown and B and C as extras, A goes, B stays and C
  // is added.
  std::vector<IPartBuild*> others;
  for (IPartBuild* s : ShownSlots())
    if (std::find(extras.begin(), extras.end(), s) == extras.end()) others.push_back(s);
  SetBuilders(others, false);
  if (!extras.empty()) SetBuilders(extras, true);
}

std::string BuildPanelScript::BackOrFinishText() const {
  Build::UIManager* ui = Build::UIManager::Instance();
  return ui && ui->UndoCount() > 0 ? "Back" : "Finish";
}

// Goes one step back while there is something to undo, and asks to finish otherwise. Presses are
// ignored while hidden, behind a blocking pop-up or while a finish is waiting.
void BuildPanelScript::OnClickBackOrFinish() {
  if (!Showing() || PopUpBlocking() || finishPending_) return;
  Build::UIManager* ui = Build::UIManager::Instance();
  if (!ui) return;
  if (ui->UndoCount() == 0) {
    // Finish once the gun is at rest, so that the mode change is not dropped.
    finishPending_ = true;
    return;
  }
  ui->Back({});
  PopUpPanel* popUp = _popUpPanel.Get();
  // The rating prompt can appear only after a step back, never on a finish, and not before the
  // basic tutorial is completed.
  if (popUp && !popUp->Showing() && ResourceManager::RatingAvailable() && ResourceManager::IsBasicTutorialCompleted()) {
    popUp->ShowForRateOnStore([](bool yes) {
      if (!yes) {
        ResourceManager::OnClickLater();
        return;
      }
      // The flag is set before the store page opens, so it already holds when the app is left.
      if (AdsManager* ads = AdsManager::Instance()) ads->VisitingMyLinks = true;
      Build::UIManager::OpenStorePage();
      ResourceManager::SetRated(true);
    });
  }
}

// Makes one row for each current stat and looks up its difference by type; a stat without a match
// keeps 0. A current value of 10 with a difference of 2 of the same type gives a row of 10 and 2.
// Nothing happens unless the builder is a GunBuilder.
void BuildPanelScript::RefreshStats() {
  StatsPanel* stats = _statsPanel.Get();
  auto* builder = dynamic_cast<GunBuilder*>(Builder());
  if (!stats || !builder) return;
  std::vector<Stat> shown = builder->PreviewedStats();
  std::vector<Stat> diff = builder->StatsDifference();
  std::vector<StatsAndDifference> rows;
  for (const Stat& s : builder->CurrentStats()) {
    StatsAndDifference row{s, 0.0f};
    for (const Stat& d : diff)
      if (d.type == s.type) row.Difference = d.value;
    rows.push_back(row);
  }
  (void)shown;
  stats->SetCurrentStats(rows);
}

void BuildPanelScript::OnEnable() {
  ShowHidable::OnEnable();
  // The system's back action takes the same path as the button. False declines it while the panel
  // is hidden or a pop-up blocks; a press during a waiting finish is still consumed, though it
  // does nothing.
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kPanel, [this] {
    if (!Showing() || PopUpBlocking()) return false;
    OnClickBackOrFinish();
    return true;
  });
}

void BuildPanelScript::OnDisable() {
  if (auto* s = GetWorld().FindSystem<kx::ui::UiSystem>()) s->RemoveBackHandler(backHandler_);
  backHandler_ = 0;
  ShowHidable::OnDisable();
}

// Keeps the button label and the hint in step with the undo stack and the list, then carries out a
// waiting finish.
void BuildPanelScript::OnFrame() {
  if (kx::ui::Button* b = _backOrFinish.Get())
    if (auto* label = b->Owner().GetComponentInChildren<kx::ui::Text>(true)) label->SetText(BackOrFinishText());
  if (kx::ui::Text* hint = _hintTxt.Get())
    hint->SetText(currentList_ ? "Swipe to try parts, tap to equip" : "Tap a part to customize it");
  if (!finishPending_) return;
  Build::LevelManager* lm = Build::LevelManager::Instance();
  Gun* gun = lm ? lm->Gun() : nullptr;
  // The request stays pending and is tried again next frame; without a level manager or a gun
  // there is nothing to wait for.
  if (gun && gun->IsInTransition()) return;
  // Cleared before the calls below, so that one press leads to one finish. The build is saved
  // before the mode changes.
  finishPending_ = false;
  if (auto* saveable = dynamic_cast<ISaveable*>(Builder())) saveable->Save();
  if (lm) lm->SetCurrentMode(Mode::SimulationMode);
  Build::UIManager::BuildDoneInvoke();
}

void BuildPanelScript::OnLateFrame() { ArrangeButtons(); }

// Moves the active buttons to their parts and keeps their labels apart, going from left to right.
// Run in the late frame so that it sees the positions this frame's updates have left.
void BuildPanelScript::ArrangeButtons() {
  std::vector<BuildPartButton*> shown;
  for (const auto& sb : buttons_)
    if (BuildPartButton* b = sb.button.Get(); b && b->Owner().ActiveSelf()) {
      b->Follow();
      shown.push_back(b);
    }
  std::sort(shown.begin(), shown.end(), [](BuildPartButton* a, BuildPartButton* b) {
    return a->Owner().GetComponent<kx::ui::RectTransform>()->AnchoredPosition().x <
           b->Owner().GetComponent<kx::ui::RectTransform>()->AnchoredPosition().x;
  });
  std::vector<kx::ui::Rect> placed;
  auto labelRect = [](BuildPartButton* b) {
    return b->_label->WorldRect();
  };
  auto overlaps = [&](const kx::ui::Rect& r) {
    return std::any_of(placed.begin(), placed.end(), [&](const kx::ui::Rect& o) {
      // The comparisons are strict, so labels that only touch are not moved: x 0..50 and x 50..90
      // count as apart.
      return r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height;
    });
  };
  for (BuildPartButton* b : shown) {
    if (!b->_label) continue;
    // Each label starts below again on every pass, so one raised earlier comes down once there is
    // room.
    b->SetLabelAbove(false);
    kx::ui::Rect r = labelRect(b);
    // A label gets one alternative, above, which is accepted without a second test; the rectangle
    // is measured again so that later labels are checked against its final place.
    if (overlaps(r)) {
      b->SetLabelAbove(true);
      r = labelRect(b);
    }
    placed.push_back(r);
  }
}

// Writes the shown slots with their button centres and, if a list is open, its progress and
// selection. Null stands for no list or no selection, so a reader can tell that from index 0.
void BuildPanelScript::DumpState(nlohmann::json& state) const {
  state["showing"] = Showing();
  state["backOrFinish"] = BackOrFinishText();
  nlohmann::json shown = nlohmann::json::array();
  nlohmann::json at = nlohmann::json::object();
  for (IPartBuild* s : ShownSlots()) {
    shown.push_back(s->Name());
    // Screen pixels of the button's centre, for scripted taps.
    if (BuildPartButton* b = ButtonFor(s))
      if (auto* rt = b->Owner().GetComponent<kx::ui::RectTransform>()) {
        kx::Vec2 c = rt->WorldRect().Center();
        at[s->Name()] = {c.x, c.y};
      }
  }
  state["shownSlots"] = shown;
  state["slotButtons"] = at;
  BuildPartScrollPanel* list = currentList_.Get();
  if (!list) {
    state["list"] = nullptr;
    return;
  }
  nlohmann::json l;
  l["slot"] = list->BuilderPart() ? list->BuilderPart()->Name() : "";
  l["hasSetup"] = list->HasSetup();
  l["showing"] = list->Showing();
  l["tiles"] = list->TileCount();
  l["currentIndex"] = list->CurrentIndex();
  if (auto sel = list->SelectionIndex()) l["selectionIndex"] = *sel;
  else l["selectionIndex"] = nullptr;
  l["action"] = list->ActionText();
  if (StepScroller* s = list->Scroller()) {
    l["centred"] = s->SelectedIndex();
    l["contentX"] = s->ContentX();
  }
  state["list"] = l;
}
