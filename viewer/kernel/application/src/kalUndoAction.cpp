/*
 * Makes the shared undo-stack action an undo action by passing true.
 */
#include <KalKernel/kalUndoAction.h>

namespace kal {

kalUndoAction::kalUndoAction(qzDMIApplication* application, QUndoStack* stack)
    : kalUndoStackAction(application, stack, true) {}

kalUndoAction::~kalUndoAction() = default;

} // namespace kal
