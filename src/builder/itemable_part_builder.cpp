/*
 * Moves a slot's choice through three indices into one list: the item on show, the committed one
 * and the saved baseline. SelectItem changes the first, a commit copies it to the second, and Save
 * copies the second to the third; RevertItem and Revert go back the other way. Pending and dirty
 * states are worked out by comparing indices, so there is no flag to keep in step. Init must run
 * first, since it fills the list and sets all three. An empty index means that no item is chosen.
 */
#include "builder/itemable_part_builder.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "builder/item_unlock.h"
#include "engine/core/log.h"
#include "storage/global_handler.h"

namespace {
bool Differ(const std::optional<int>& a, const std::optional<int>& b) { return a != b; }

// Both branches are built as json because the conditional operator needs one common type.
nlohmann::json IdOrNull(const IBuildItem* item) { return item ? nlohmann::json(item->Id()) : nlohmann::json(nullptr); }
nlohmann::json IndexOrNull(const std::optional<int>& i) { return i ? nlohmann::json(*i) : nlohmann::json(nullptr); }

void CollectDeltas(const ItemablePartBuilder& slot, bool shown, std::vector<const ItemablePartBuilder*>& visiting,
                   std::vector<Stat>& into);
}  // namespace

void AddStats(std::vector<Stat>& into, const std::vector<Stat>& more) {
  for (const Stat& s : more) {
    auto it = std::find_if(into.begin(), into.end(), [&](const Stat& o) { return o.type == s.type; });
    if (it != into.end()) it->value += s.value;
    else into.push_back(s);
  }
}

std::vector<IExtraPart*> ExtraPartsOf(const std::vector<kx::Ref<kx::Component>>& extras) {
  std::vector<IExtraPart*> out;
  // Empty references and components that are not an IExtraPart are left out, so positions in the
  // result need not match those in extras.
  for (const auto& e : extras)
    if (auto* part = dynamic_cast<IExtraPart*>(e.Get())) out.push_back(part);
  return out;
}

bool AnyExtra(const std::vector<kx::Ref<kx::Component>>& extras) { return !extras.empty(); }

void BuildItem::SetLocked(bool) { throw std::logic_error("Not Implemented"); }

std::vector<IBuildItem*> ItemablePartBuilder::BuildItems() const {
  std::vector<IBuildItem*> out;
  out.reserve(buildItemList.size());
  // The pointers are borrowed; buildItemList keeps ownership.
  for (const auto& item : buildItemList) out.push_back(item.get());
  return out;
}

ItemablePartBuilder::State ItemablePartBuilder::CurrentState() const {
  // Previewing the committed item again ends the wait: selected 0 with shown 2 is waiting, 0 with
  // 0 is not. An empty index differs from any set one.
  return Differ(selected_, currentlyActive_) ? State::WaitingForCommit : State::None;
}

bool ItemablePartBuilder::Dirty() const { return Differ(selected_, saveSelected); }

IBuildItem* ItemablePartBuilder::At(std::optional<int> index) const { return index ? GetItem(*index) : nullptr; }

IBuildItem* ItemablePartBuilder::SelectedItem() const { return At(selected_); }

int ItemablePartBuilder::IndexOf(const std::string& id) const {
  // With duplicate ids the first entry wins.
  for (std::size_t i = 0; i < buildItemList.size(); ++i)
    if (buildItemList[i]->Id() == id) return static_cast<int>(i);
  return -1;
}

void ItemablePartBuilder::Init() {
  if (initialized_) return;
  // Null entries are dropped here because IndexOf and the other loops dereference each entry
  // unchecked.
  for (auto& item : GetInitialBuildItems())
    if (item) buildItemList.push_back(std::move(item));
  for (std::size_t i = 0; i < buildItemList.size(); ++i) {
    IBuildItem* item = buildItemList[i].get();
    if (!item->Active()) continue;
    if (!currentlyActive_) {
      // All three start equal, so a fresh slot is neither dirty nor waiting. With items 1 and 2
      // active, 1 is taken and 2 is hidden.
      saveSelected = selected_ = currentlyActive_ = static_cast<int>(i);
    } else {
      kx::Log::Error("Something Wrong: slot " + Owner().Path() + " shows more than one item; " + item->Id() + " is hidden");
      item->SetActive(false);
    }
  }
  initialized_ = true;
}

bool ItemablePartBuilder::SelectItem(const std::string& itemId) {
  if (IBuildItem* shown = At(currentlyActive_); shown && shown->Id() == itemId) return true;
  const int index = IndexOf(itemId);
  // An unknown id leaves the current preview untouched.
  if (index < 0) return false;
  IBuildItem* previous = At(currentlyActive_);
  IBuildItem* current = buildItemList[static_cast<std::size_t>(index)].get();
  if (previous) previous->SetActive(false);
  current->SetActive(true);
  // The hook runs before the index moves, so CurrentlyActive() still gives the previous item
  // inside it. A locked item can be previewed; its lock is tested only in CommitSelection.
  OnItemSelected(previous, current);
  currentlyActive_ = index;
  return true;
}

void ItemablePartBuilder::CommitSelection() {
  if (CurrentState() != State::WaitingForCommit) throw std::logic_error(kNotWaiting);
  if (IBuildItem* shown = At(currentlyActive_); shown && shown->Locked()) throw std::logic_error(kLockedCommit);
  Commit();
}

void ItemablePartBuilder::Commit() {
  // Set before the event is raised, so listeners already see the new selection and no pending
  // preview.
  selected_ = currentlyActive_;
  partCommitted_.Raise(SelectedItem());
}

IBuildItem* ItemablePartBuilder::GetItem(const std::string& id) const {
  const int index = IndexOf(id);
  return index < 0 ? nullptr : buildItemList[static_cast<std::size_t>(index)].get();
}

IBuildItem* ItemablePartBuilder::GetItem(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= buildItemList.size()) return nullptr;
  return buildItemList[static_cast<std::size_t>(index)].get();
}

void ItemablePartBuilder::RevertItem() {
  IBuildItem* current = At(currentlyActive_);
  IBuildItem* selected = At(selected_);
  if (current) current->SetActive(false);
  if (selected) selected->SetActive(true);
  currentlyActive_ = selected_;
  // The first argument is the item returned to and the second the dropped preview; either may be
  // null. Unlike in SelectItem, the index has already moved.
  OnItemReverted(selected, current);
}

void ItemablePartBuilder::RemoveSelection() {
  IBuildItem* shown = At(currentlyActive_);
  // The baseline is left alone, and the item is only handed to the hook, not switched off here.
  selected_.reset();
  currentlyActive_.reset();
  OnRemovedSelection(shown);
}

void ItemablePartBuilder::Save() {
  // Only a committed choice may become the baseline. With shown 3, selected 1 and saved 0, the
  // preview falls back to 1 and then 1 is saved.
  if (CurrentState() == State::WaitingForCommit) RevertItem();
  if (!Dirty()) return;
  saveSelected = selected_;
}

void ItemablePartBuilder::Revert() {
  if (CurrentState() == State::WaitingForCommit) RevertItem();
  if (!Dirty()) return;
  IBuildItem* saved = At(saveSelected);
  if (!saved) {
    RemoveSelection();
    return;
  }
  // With saved 0 and selected 1, this shows 0 and the commit below makes it the selection, raising
  // PartCommitted as a player's commit would.
  SelectItem(saved->Id());
  // The baseline was committed before, so its lock is not asked again.
  if (CurrentState() == State::WaitingForCommit) Commit();
}

void ItemablePartBuilder::UnlockItem(const std::string& itemId, std::function<void(bool)> onFinished) {
  IBuildItem* item = GetItem(itemId);
  if (!item) {
    kx::Log::Error("Something Wrong: slot " + Owner().Path() + " has no item \"" + itemId + "\" to unlock");
    return;
  }
  if (!item->Locked()) return;
  // GetItem is virtual and may return another kind of item, so this is checked before the player
  // is asked anything.
  if (!dynamic_cast<IUnLockableBuildItem*>(item)) throw std::bad_cast();
  // The answer may come after the slot is destroyed, so the callback holds a reference and the
  // item's id instead of raw pointers.
  kx::Ref<ItemablePartBuilder> self(this);
  ItemPurchaseHandler::BuyTheItemWithCoins(*item, [self, itemId, onFinished](bool success) {
    // A refusal or failed video ends silently; onFinished is not called with false.
    if (!success) return;
    ItemablePartBuilder* slot = self.Get();
    if (!slot) return;  // the slot went away while the video played
    IBuildItem* unlocked = slot->GetItem(itemId);
    if (!unlocked) return;
    // The lock is cleared through GlobalHandler and on the entry before onFinished, so the caller
    // can commit the item straight away.
    GlobalHandler::SetItemLocked(*unlocked, false);
    unlocked->SetLocked(false);
    if (onFinished) onFinished(true);
  }, false, false);
}

namespace {
void CollectDeltas(const ItemablePartBuilder& slot, bool shown, std::vector<const ItemablePartBuilder*>& visiting,
                   std::vector<Stat>& into) {
  // visiting holds the slots on the current path, not all slots seen. It stops a slot nested
  // within itself from recursing forever, while one reached by two separate branches counts in
  // both.
  if (std::find(visiting.begin(), visiting.end(), &slot) != visiting.end()) return;
  // An empty index becomes -1, for which GetItem returns null, so a slot without an item adds
  // nothing.
  IBuildItem* item = slot.GetItem(shown ? slot.CurrentlyActive().value_or(-1) : slot.Selected().value_or(-1));
  if (!item) return;
  visiting.push_back(&slot);
  AddStats(into, item->Stats());
  // Nested slots are read with the same shown flag. Extras that are not slots add nothing here.
  for (IExtraPart* extra : item->Extras())
    if (auto* nested = dynamic_cast<const ItemablePartBuilder*>(extra)) CollectDeltas(*nested, shown, visiting, into);
  visiting.pop_back();
}
}  // namespace

std::vector<Stat> ItemablePartBuilder::StatDeltas(bool shown) const {
  std::vector<Stat> out;
  std::vector<const ItemablePartBuilder*> visiting;
  // An item with Damage 5 whose nested slot holds Damage -2 and Range 3 gives Damage 3, Range 3.
  CollectDeltas(*this, shown, visiting, out);
  return out;
}

void ItemablePartBuilder::DumpState(nlohmann::json& state) const {
  state["selected"] = IndexOrNull(selected_);
  state["currentlyActive"] = IndexOrNull(currentlyActive_);
  state["saveSelected"] = IndexOrNull(saveSelected);
  state["selectedItem"] = IdOrNull(SelectedItem());
  state["shownItem"] = IdOrNull(At(currentlyActive_));
  state["dirty"] = Dirty();
  state["waitingForCommit"] = CurrentState() == State::WaitingForCommit;
  nlohmann::json items = nlohmann::json::array();
  // Ids keep the list order, so the indices written above can be looked up in this array.
  for (const auto& item : buildItemList) items.push_back(item->Id());
  state["items"] = std::move(items);
}
