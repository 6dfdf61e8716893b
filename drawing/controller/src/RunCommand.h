#pragma once

class QUndoCommand;

namespace kal {
class kalActionManager;
}

namespace kv::drawing::controller {

/// Runs a drawing action's command: pushed onto the manager's undo stack
/// (which runs and keeps it) when undoable, else run once and deleted.
/// Takes ownership of `command`.
void runCommand(kal::kalActionManager* manager, QUndoCommand* command, bool undoable);

} // namespace kv::drawing::controller
