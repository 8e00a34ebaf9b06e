#pragma once
// One step of the workshop's back stack: an undo action, run by Execute, after which
// OnFinished is raised (at once, or by the action itself when it takes a completion).
#include <functional>
#include <memory>

#include "engine/core/event.h"

class ICommand {
 public:
  virtual ~ICommand() = default;
  virtual void Execute() = 0;
};

class UndoCommand : public ICommand {
 public:
  using Action = std::function<void()>;
  using ActionWithCallback = std::function<void(std::function<void()> onComplete)>;

  kx::Event<> OnFinished;

  UndoCommand() = default;
  // A copy has actions and listeners of its own and its own lifetime.
  UndoCommand(const UndoCommand& other);
  UndoCommand& operator=(const UndoCommand& other);
  ~UndoCommand() override;
  explicit UndoCommand(Action undoAction) : _undoAction(std::move(undoAction)) {}
  explicit UndoCommand(ActionWithCallback undoActionWithCallback)
      : _undoActionWithCallback(std::move(undoActionWithCallback)) {}

  // A plain action runs and then OnFinished is raised. An action taking a completion gets the
  // listeners of OnFinished present now (later ones are not included); with no listeners the
  // completion is a harmless no-op. Without an action nothing happens.
  void Execute() override;

 private:
  Action _undoAction;
  ActionWithCallback _undoActionWithCallback;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
