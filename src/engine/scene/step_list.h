#pragma once
// The components one pass of the frame loop visits, in creation order.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace kx {

class Component;

// The passes of a frame that keep a list of the components they visit.
enum class StepPass : std::uint8_t { FixedStep, FirstFrame, Frame, LateFrame };
inline constexpr std::size_t kStepPassCount = 4;
constexpr std::uint8_t StepPassBit(StepPass pass) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(pass)); }

// Removal leaves a hole in place, so a running pass never shifts under its position; holes go
// before the next pass. An insertion at or before the running pass's position moves that
// position along, so the pass neither repeats nor skips a component. A component taken out and
// put back fills its own hole.
class StepList {
 public:
  void Insert(Component& component, std::uint64_t order);
  void Remove(std::uint64_t order);
  std::size_t Count() const { return entries_.size() - holes_; }

  // Calls step(component) for every component listed when reached whose order is below
  // orderLimit. An exception thrown by a step goes to failed(component, what) (what is null
  // for a non-standard exception) and the pass goes on with the next component.
  template <class Step, class Failed>
  void Run(std::uint64_t orderLimit, Step&& step, Failed&& failed);

 private:
  struct Entry {
    std::uint64_t order;
    Component* component;  // null: a hole
  };
  std::size_t Position(std::uint64_t order) const;
  void Compact();

  std::vector<Entry> entries_;
  std::size_t holes_ = 0;
  std::size_t cursor_ = 0;
  bool running_ = false;
};

template <class Step, class Failed>
void StepList::Run(std::uint64_t orderLimit, Step&& step, Failed&& failed) {
  if (running_) return;  // a step cannot restart the pass it runs in
  Compact();
  running_ = true;
  Component* current = nullptr;
  for (cursor_ = 0;; ++cursor_) {
    try {
      for (; cursor_ < entries_.size() && entries_[cursor_].order < orderLimit; ++cursor_) {
        current = entries_[cursor_].component;
        if (current) step(*current);
      }
      break;
    } catch (const std::exception& e) {
      failed(*current, e.what());
    } catch (...) {
      failed(*current, static_cast<const char*>(nullptr));
    }
  }
  running_ = false;
}

}  // namespace kx
