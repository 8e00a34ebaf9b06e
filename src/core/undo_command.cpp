#include "core/undo_command.h"

#include <memory>

void UndoCommand::Execute() {
  if (_undoAction) {
    _undoAction();
    OnFinished.Raise();
  } else if (_undoActionWithCallback) {
    auto listeners = std::make_shared<const kx::Event<>>(OnFinished);
    _undoActionWithCallback([listeners] { listeners->Raise(); });
  }
}
