/*
 * Makes the shared undo-stack action a redo action by passing false.
 */
#include <KalKernel/kalRedoAction.h>

namespace kal {

kalRedoAction::kalRedoAction(qzDMIApplication* application, QUndoStack* stack)
    : kalUndoStackAction(application, stack, false) {}

kalRedoAction::~kalRedoAction() = default;

} // namespace kal
