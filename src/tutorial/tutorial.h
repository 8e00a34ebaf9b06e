#pragma once
// A tutorial runs until it declares itself complete. A simple tutorial's work is an action
// handed the completion; the routines it starts can be watched, so that a routine stopped by an
// error (or by its owner going away) still ends the tutorial instead of leaving it waiting.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/event.h"
#include "engine/routine/routine.h"

namespace kx {
class World;
}

class Tutorial : public std::enable_shared_from_this<Tutorial> {
 public:
  virtual ~Tutorial() = default;
  kx::Event<Tutorial*> Completed;
  // Raised once when the tutorial ends without completing by itself (an error, a stopped
  // routine); listeners clear what the tutorial left on screen.
  kx::Event<Tutorial*> Failed;

  virtual void Execute() = 0;
  // Raises Completed once; later calls do nothing.
  void Complete();
  bool IsCompleted() const { return completed_; }
  bool HasFailed() const { return failed_; }
  // Runs Execute and waits until the tutorial completes. An error thrown by Execute, or a
  // watched routine that ends without completing, is logged, raises Failed and completes it.
  kx::Routine AsExecuteEnumerator();
  void Watch(kx::RoutineHandle routine) { watched_.push_back(std::move(routine)); }

 private:
  bool WatchedStopped() const;
  void Fail(const std::string& why);
  bool completed_ = false;
  bool failed_ = false;
  std::vector<kx::RoutineHandle> watched_;
};

class SimpleTutorial : public Tutorial {
 public:
  using Action = std::function<void(std::function<void()> complete)>;
  explicit SimpleTutorial(Action action = {}) : _action(std::move(action)) {}
  // Throws InvalidOperationError without an action.
  void Execute() override;
  void SetAction(Action action) { _action = std::move(action); }

  // Runs the tutorials one after another, `timeDifference` seconds apart, on a helper of
  // its own; completes after the last wait.
  static std::shared_ptr<SimpleTutorial> Create(kx::World& world, std::vector<std::shared_ptr<Tutorial>> tutorials, float timeDifference);

 private:
  Action _action;
};
