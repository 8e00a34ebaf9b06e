#include "core/undo_command.h"

#include <memory>

UndoCommand::UndoCommand(const UndoCommand& other)
    : OnFinished(other.OnFinished),
      _undoAction(other._undoAction),
      _undoActionWithCallback(other._undoActionWithCallback) {}

UndoCommand& UndoCommand::operator=(const UndoCommand& other) {
  OnFinished = other.OnFinished;
  _undoAction = other._undoAction;
  _undoActionWithCallback = other._undoActionWithCallback;
  return *this;
}

UndoCommand::~UndoCommand() { *alive_ = false; }

void UndoCommand::Execute() {
  // The action may free this command (undoing a mode change clears the back stack that holds
  // it): it runs from a copy, and the listeners present before it stand in for OnFinished then.
  if (_undoAction) {
    const std::shared_ptr<bool> alive = alive_;
    const kx::Event<> before = OnFinished;
    const Action action = _undoAction;
    action();
    if (*alive) OnFinished.Raise();
    else before.Raise();
  } else if (_undoActionWithCallback) {
    auto listeners = std::make_shared<const kx::Event<>>(OnFinished);
    const ActionWithCallback action = _undoActionWithCallback;
    action([listeners] { listeners->Raise(); });
  }
}
