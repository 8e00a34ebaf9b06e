/*
 * Keeps a vector of entries sorted by rising order and edits it so that a pass in progress keeps
 * its place. Position is a binary search, so Insert must leave the orders sorted and unique.
 */
#include "engine/scene/step_list.h"

#include <algorithm>

namespace kx {

std::size_t StepList::Position(std::uint64_t order) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), order,
                             [](const Entry& e, std::uint64_t o) { return e.order < o; });
  return static_cast<std::size_t>(it - entries_.begin());
}

void StepList::Insert(Component& component, std::uint64_t order) {
  // Components mostly join in creation order: at the end.
  std::size_t at = entries_.empty() || entries_.back().order < order ? entries_.size() : Position(order);
  if (at < entries_.size() && entries_[at].order == order) {
    if (!entries_[at].component) --holes_;
    entries_[at].component = &component;
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{order, &component});
  // The entry being visited has shifted one place right: inserting at 1 with the cursor at 3 moves
  // that entry to 4, and the cursor has to follow.
  if (running_ && at <= cursor_) ++cursor_;
}

void StepList::Remove(std::uint64_t order) {
  std::size_t at = Position(order);
  if (at == entries_.size() || entries_[at].order != order || !entries_[at].component) return;
  entries_[at].component = nullptr;
  ++holes_;
  // Outside a pass, many holes are dropped at once so that the list stays short.
  if (!running_ && holes_ * 2 > entries_.size()) Compact();
}

void StepList::Compact() {
  // Erasing during a pass would move entries under cursor_.
  if (holes_ == 0 || running_) return;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.component; }),
                 entries_.end());
  holes_ = 0;
}

}  // namespace kx
