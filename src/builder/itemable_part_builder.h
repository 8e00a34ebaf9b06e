#pragma once
// A slot with an ordered list of alternatives and its preview / commit / save / revert cycle.
// Exactly one item is shown at a time: a preview makes it the currently active one, a commit
// the selected one, a save the new baseline, a revert returns to the baseline.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builder/part_build.h"
#include "engine/core/event.h"

class IItemablePartBuild {
 public:
  virtual ~IItemablePartBuild() = default;
  virtual kx::Event<IBuildItem*>& OnItemUpdated() = 0;
  virtual kx::Event<IBuildItem*>& PartCommitted() = 0;
  virtual std::vector<IBuildItem*> BuildItems() const = 0;
  virtual std::optional<int> Selected() const = 0;
  virtual std::optional<int> CurrentlyActive() const = 0;
  virtual bool SelectItem(const std::string& itemId) = 0;
  virtual void CommitSelection() = 0;
  virtual IBuildItem* GetItem(const std::string& id) const = 0;
  virtual IBuildItem* GetItem(int index) const = 0;
  virtual void RevertItem() = 0;
  virtual void UnlockItem(const std::string& itemId, std::function<void(bool)> onFinished) = 0;
  // The authored items themselves, without the lock wrappers.
  virtual std::vector<IBuildItem*> GetBuildItemWithoutProgress() const = 0;
};

class ItemablePartBuilder : public PartBuild, public IItemablePartBuild, public IInitializable {
 public:
  enum class State { None = 0, WaitingForCommit = 1 };

  // A list entry: an authored item whose Locked reads the persistent unlock state.
  class IUnLockableBuildItem : public IBuildItem {};

  static constexpr const char* kNotWaiting = " The Current state is not in waiting for commit";
  static constexpr const char* kLockedCommit = " The item is locked and cannot be committed";

  kx::Event<IBuildItem*>& OnItemUpdated() override { return onItemUpdated_; }
  kx::Event<IBuildItem*>& PartCommitted() override { return partCommitted_; }
  std::optional<int> Selected() const override { return selected_; }
  std::optional<int> CurrentlyActive() const override { return currentlyActive_; }
  bool Initialized() const override { return initialized_; }

  std::vector<IBuildItem*> BuildItems() const override;
  State CurrentState() const;
  bool Dirty() const override;
  IBuildItem* SelectedItem() const;

  // Fills the list; the first active item becomes selected, every other active one is hidden
  // (logged). Once.
  void Init() override;
  // Previews the item; true when it is shown (also when it already was).
  bool SelectItem(const std::string& itemId) override;
  // Throws std::logic_error(kNotWaiting) without a pending preview, and
  // std::logic_error(kLockedCommit) for a locked item.
  void CommitSelection() override;
  IBuildItem* GetItem(const std::string& id) const override;
  // None when out of range.
  IBuildItem* GetItem(int index) const override;
  void RevertItem() override;
  // Drops an uncommitted preview, then makes the selection the baseline.
  void Save() override;
  // Drops an uncommitted preview, then returns to the baseline.
  void Revert() override;
  // For a locked item: confirm, video, then the item is unlocked and onFinished(true) runs.
  // Free items and unknown ids start nothing (an unknown id is logged).
  void UnlockItem(const std::string& itemId, std::function<void(bool)> onFinished) override;

  // Sum of the statistic changes of the committed item (with its nested slots) or, with
  // `shown`, of the item on show.
  std::vector<Stat> StatDeltas(bool shown) const;

  void DumpState(nlohmann::json& state) const override;

 protected:
  virtual std::vector<std::unique_ptr<IUnLockableBuildItem>> GetInitialBuildItems() = 0;
  virtual void OnItemSelected(IBuildItem* previous, IBuildItem* current) = 0;
  virtual void OnItemReverted(IBuildItem* previous, IBuildItem* current) = 0;
  virtual void OnRemovedSelection(IBuildItem* item) = 0;

  void RemoveSelection();
  void UpdatedItem(IBuildItem* item) { onItemUpdated_.Raise(item); }
  void SetSelected(std::optional<int> v) { selected_ = v; }
  void SetCurrentlyActive(std::optional<int> v) { currentlyActive_ = v; }
  IBuildItem* At(std::optional<int> index) const;
  int IndexOf(const std::string& id) const;

  std::vector<std::unique_ptr<IUnLockableBuildItem>> buildItemList;
  std::optional<int> saveSelected;

 private:
  void Commit();

  kx::Event<IBuildItem*> onItemUpdated_;
  kx::Event<IBuildItem*> partCommitted_;
  std::optional<int> selected_;
  std::optional<int> currentlyActive_;
  bool initialized_ = false;
};

// Sums statistic changes by type, in first-seen order.
void AddStats(std::vector<Stat>& into, const std::vector<Stat>& more);
