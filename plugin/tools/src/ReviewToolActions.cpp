/*
 * Builds the quick-hide command with the manager of the application, then gives it two alternative
 * keys.
 */
#include <LumerisPlugin/ReviewToolActions.h>

namespace kv::client {

QuickHideAction::QuickHideAction(kal::qzDMIApplication* application)
    : CommandAction("quickhideaction", "Quick hide", ManagerOf(application)) {
  setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
}

} // namespace kv::client
