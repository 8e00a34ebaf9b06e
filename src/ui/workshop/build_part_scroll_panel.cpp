/*
 * Builds a slot's row of tiles and turns scrolling, taps and the action button into previews,
 * unlocks and equips on the slot. Setup takes two steps: SetUp creates the tiles, then OnFrame
 * lays them out and hands them to the scroller, and most actions wait for hasSetup_. The slot
 * holds the shared state: CurrentlyActive is the previewed index and Selected the committed one,
 * and the marker, the button and the revert on hiding all come from comparing the two. A scroller
 * change previews an item, and a tap on the centred tile then unlocks or commits it.
 */
#include "ui/workshop/build_part_scroll_panel.h"

#include "builder/itemable_part_builder.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/component_registry.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "ui/workshop/build_part_tile_ui.h"
#include "ui/workshop/step_scroller.h"

KX_REGISTER_COMPONENT(BuildPartScrollPanel);

void BuildPartScrollPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("contentPanel", contentPanel);
  v("tileTemplate", tileTemplate);
  v("_stepScroller", _stepScroller);
  v("equippedAndNonEquippedGos", equippedAndNonEquippedGos);
  v("_titleTxt", _titleTxt);
  v("tileWidth", tileWidth);
  v("tileSpacing", tileSpacing);
  v("buySound", buySound);
  v("equipSound", equipSound);
}

void BuildPartScrollPanel::OnCreate() {
  if (!_stepScroller) _stepScroller.Reset(Owner().GetComponentInChildren<StepScroller>(true));
  if (kx::ui::Button* b = ActionButton()) b->onClick.Add(this, [this] { OnClickAction(); });
}

kx::ui::Button* BuildPartScrollPanel::ActionButton() const {
  if (equippedAndNonEquippedGos.size() != 2 || !equippedAndNonEquippedGos[1]) return nullptr;
  return equippedAndNonEquippedGos[1]->GetComponent<kx::ui::Button>();
}

// The callback is kept until OnFrame finishes the layout. When the slot, content or template is
// missing, tilesCreated_ stays false, so the callback never runs.
void BuildPartScrollPanel::SetUp(ItemablePartBuilder* slot, std::function<void()> onSetup) {
  hasSetup_ = false;
  slot_.Reset(slot);
  onSetup_ = std::move(onSetup);
  if (kx::ui::Text* t = _titleTxt.Get()) t->SetText(slot ? slot->Name() : "");
  kx::ui::RectTransform* content = contentPanel.Get();
  kx::SceneObject* tmpl = GetWorld().Content().Template(tileTemplate);
  if (!slot || !content || !tmpl) {
    kx::Log::Error("Something Wrong: a part list without slot, content or tile template");
    return;
  }
  std::vector<IBuildItem*> items = slot->BuildItems();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    kx::SceneObject* made = GetWorld().Instantiate(*tmpl, &content->Owner());
    auto* tile = made ? made->GetComponent<BuildPartTileUI>() : nullptr;
    if (!tile) {
      kx::Log::Error("Something Wrong: the tile template has no BuildPartTileUI");
      if (made) GetWorld().Destroy(made);
      continue;
    }
    made->SetName("Tile" + std::to_string(i));
    tile->SetTile(slot, i);
    tile->Clicked.Add(this, [this](BuildPartTileUI* t) { OnTileClicked(t); });
    tile->ClickedForNavigation.Add(this, [this](BuildPartTileUI* t) {
      if (StepScroller* s = Scroller(); s && hasSetup_) s->NavigateTo(t->Index());
    });
    tiles_.emplace_back(tile);
  }
  tilesCreated_ = true;
}

void BuildPartScrollPanel::OnFrame() {
  if (!tilesCreated_ || hasSetup_ || tiles_.empty()) return;
  StepScroller* scroller = Scroller();
  kx::ui::RectTransform* content = contentPanel.Get();
  if (!scroller || !content) return;
  // Row laid out so that the first and the last tile can sit in the middle of the viewport.
  kx::ui::RectTransform* view = scroller->Owner().GetComponent<kx::ui::RectTransform>();
  float viewWidth = view ? view->Size().x : 0.0f;
  // The padding centres the end tiles. With a 1000 wide view, 190 wide tiles and a spacing of 18,
  // pad is 405, the centres are 500, 708 and 916, and three tiles make a width of 1416, which
  // leaves 500 after the last centre.
  float pad = viewWidth * 0.5f - tileWidth * 0.5f;
  std::vector<kx::ui::RectTransform*> rects;
  std::vector<float> centres;
  for (int i = 0; i < static_cast<int>(tiles_.size()); ++i) {
    kx::ui::RectTransform* r = tiles_[static_cast<size_t>(i)] ? tiles_[static_cast<size_t>(i)]->Rect() : nullptr;
    float centre = pad + tileWidth * 0.5f + static_cast<float>(i) * (tileWidth + tileSpacing);
    if (r) {
      r->SetAnchors({0.0f, 0.5f}, {0.0f, 0.5f});
      r->SetPivot({0.5f, 0.5f});
      r->SetAnchoredPosition({centre, 0.0f});
    }
    // A tile that is gone still adds a null rect and its centre, so both lists keep the same
    // indexes as tiles_.
    rects.push_back(r);
    centres.push_back(centre);
  }
  float width = 2.0f * pad + static_cast<float>(tiles_.size()) * tileWidth + static_cast<float>(tiles_.size() - 1) * tileSpacing;
  content->SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
  content->SetPivot({0.0f, 0.5f});
  content->SetSizeDelta({width, 0.0f});
  // The scroller needs the rects and centres before it can be positioned. It starts on the slot's
  // active item without animation.
  scroller->Init(rects, centres);
  scroller->OnSelectionChanged.Add(this, [this](int index) { OnStepScrollerSelectionChanged(index); });
  scroller->SetPostion(CurrentIndex(), false);
  for (auto& t : tiles_)
    if (t) t->SetIsActive(t->Index() == scroller->CommittedIndex());
  // Set before the callback runs, because a Show made from inside the callback positions the
  // scroller and previews the item only when hasSetup_ is true.
  hasSetup_ = true;
  if (auto done = std::move(onSetup_)) done();
}

// Gives 0 when nothing is active, so a result of 0 alone doesn't prove that the first item is
// previewed.
int BuildPartScrollPanel::CurrentIndex() const {
  ItemablePartBuilder* slot = slot_.Get();
  return slot && slot->CurrentlyActive() ? *slot->CurrentlyActive() : 0;
}

std::optional<int> BuildPartScrollPanel::SelectionIndex() const {
  ItemablePartBuilder* slot = slot_.Get();
  return slot ? slot->Selected() : std::nullopt;
}

BuildPartTileUI* BuildPartScrollPanel::TileAt(int index) const {
  return index >= 0 && index < TileCount() ? tiles_[static_cast<size_t>(index)].Get() : nullptr;
}

void BuildPartScrollPanel::Show(bool animate, std::function<void()> completed) {
  if (Showing()) return;
  ShowHidable::Show(animate, std::move(completed));
  // A list shown before its setup is done skips this part. The handler is called directly so that
  // the centred item is previewed and the equip controls are refreshed even if the position did
  // not change. It must come after ShowHidable::Show, since the handler ignores selections while
  // the list is not showing.
  if (StepScroller* s = Scroller(); s && hasSetup_) {
    s->SetPostion(CurrentIndex(), false);
    OnStepScrollerSelectionChanged(s->CommittedIndex());
  }
}

void BuildPartScrollPanel::Hide(bool animate, std::function<void()> completed) {
  if (!Showing()) return;
  ShowHidable::Hide(animate, std::move(completed));
  ItemablePartBuilder* slot = slot_.Get();
  // With index 3 previewed and 1 committed the slot is reverted; with both at 1 it is left alone.
  // A slot with nothing committed is reverted too.
  if (slot && (!slot->Selected() || slot->CurrentlyActive() != slot->Selected())) slot->RevertItem();
}

void BuildPartScrollPanel::OnStepScrollerSelectionChanged(int index) {
  for (auto& t : tiles_)
    if (t) t->SetIsActive(t->Index() == index);
  // The highlight above follows the scroller in any state, but a list that is hidden or on its way
  // out must not preview again, or it would undo the revert made by Hide.
  if (!Showing() || CurrentShowState() == ShowState::HideAnimation) return;
  ItemablePartBuilder* slot = slot_.Get();
  IBuildItem* item = slot ? slot->GetItem(index) : nullptr;
  if (!item) return;
  // The slot selects by id while the scroller reports an index, hence the lookup. The selection
  // comes before the refresh because RefreshEquippedUI reads the slot's active index.
  slot->SelectItem(item->Id());
  RefreshEquippedUI();
  OnSelectionChanged.Raise(item);
}

void BuildPartScrollPanel::OnTileClicked(BuildPartTileUI* tile) {
  if (!hasSetup_ || !tile) return;
  IBuildItem* item = tile->Tile();
  if (!item) return;
  // The tapped tile only decides which way to go; both methods then work on the slot's active
  // item.
  if (item->Locked()) TabToUnlock();
  else TabToSelectOrEquipped();
}

// Takes the same route as a tap on the tile at the active index, so button and tile cannot behave
// differently.
void BuildPartScrollPanel::OnClickAction() {
  if (!hasSetup_) return;
  if (BuildPartTileUI* t = TileAt(CurrentIndex())) OnTileClicked(t);
}

void BuildPartScrollPanel::RefreshEquippedUI() {
  if (equippedAndNonEquippedGos.size() != 2) return;
  ItemablePartBuilder* slot = slot_.Get();
  // Selected is tested for a value first; otherwise two empty optionals would compare equal and an
  // empty slot would show as equipped.
  bool equipped = slot && slot->Selected() && slot->CurrentlyActive() == slot->Selected();
  if (kx::SceneObject* marker = equippedAndNonEquippedGos[0].Get()) marker->SetActive(equipped);
  if (kx::SceneObject* action = equippedAndNonEquippedGos[1].Get()) {
    action->SetActive(!equipped);
    if (auto* label = action->GetComponentInChildren<kx::ui::Text>(true)) label->SetText(ActionText());
  }
}

std::string BuildPartScrollPanel::ActionText() const {
  ItemablePartBuilder* slot = slot_.Get();
  IBuildItem* item = slot ? slot->GetItem(CurrentIndex()) : nullptr;
  return item && item->Locked() ? "Tap To Unlock" : "Tap To Equip";
}

void BuildPartScrollPanel::TabToUnlock() {
  ItemablePartBuilder* slot = slot_.Get();
  IBuildItem* item = slot ? slot->GetItem(CurrentIndex()) : nullptr;
  if (!item) return;
  const std::string id = item->Id();
  const int index = CurrentIndex();
  // The unlock may finish later, when the list may be gone or another item previewed. The callback
  // therefore holds a Ref that can be checked, and copies of the id and index instead of the item
  // pointer.
  kx::Ref<BuildPartScrollPanel> self(this);
  slot->UnlockItem(id, [self, id, index](bool ok) {
    BuildPartScrollPanel* list = self.Get();
    if (!list) return;  // the list is gone: nothing to equip
    if (!ok) return;
    if (kx::Camera* cam = kx::Camera::Main(list->GetWorld()))
      kx::AudioSource::PlayClipAtPoint(list->GetWorld(), list->buySound, cam->Owner().GetTransform().Position());
    ItemablePartBuilder* s = list->slot_.Get();
    if (!s) return;
    // The tile takes its lock badges from the item only in Refresh, so it has to be told that the
    // item is now unlocked.
    if (BuildPartTileUI* t = list->TileAt(index)) t->Refresh();
    // Equip the item that was unlocked, whatever is previewed now.
    if (s->CurrentlyActive() != index) s->SelectItem(id);
    // Refreshed here as well because TabToSelectOrEquipped can return early, which would leave the
    // button with its unlock text.
    list->RefreshEquippedUI();
    list->TabToSelectOrEquipped();
  });
}

// Commits the previewed item. It does nothing when no item is previewed, when the preview is
// already the committed one, or when the item is still locked.
void BuildPartScrollPanel::TabToSelectOrEquipped() {
  ItemablePartBuilder* slot = slot_.Get();
  if (!slot || !slot->CurrentlyActive()) return;
  if (slot->Selected() == slot->CurrentlyActive()) return;
  IBuildItem* item = slot->GetItem(*slot->CurrentlyActive());
  if (!item || item->Locked()) return;
  slot->CommitSelection();
  if (kx::Camera* cam = kx::Camera::Main(GetWorld())) kx::AudioSource::PlayClipAtPoint(GetWorld(), equipSound, cam->Owner().GetTransform().Position());
  RefreshEquippedUI();
  // Selected is read again after the commit, so listeners get the item the slot really holds, and
  // no event goes out if it holds none.
  if (slot->Selected()) OnEquipped.Raise(slot->GetItem(*slot->Selected()));
}
