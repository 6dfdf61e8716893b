#include "RunCommand.h"

#include <KalKernel/kalActionManager.h>

#include <QUndoCommand>

#include <memory>

namespace kv::drawing::controller {

void runCommand(kal::kalActionManager* manager, QUndoCommand* command, bool undoable) {
  if (undoable && manager) {
    manager->pushCommand(command, true);
    return;
  }
  // Not recorded (or nowhere to record it): the change happens once.
  std::unique_ptr<QUndoCommand> once(command);
  once->redo();
}

} // namespace kv::drawing::controller
