#include <LumerisPlugin/ReviewToolActions.h>

namespace kv::client {

CutPlaneAction::CutPlaneAction(kal::qzDMIApplication* application)
    : CommandAction("cutplaneaction", "Show the cut plane tool", ManagerOf(application),
                    ":/icons/icons/cutPlane.png", true) {}

ClearanceSelectorToolAction::ClearanceSelectorToolAction(kal::qzDMIApplication* application)
    : CommandAction("clearanceSelectorToolAction", "Compute clearances in VAZ", ManagerOf(application),
                    ":/icons/icons/clearance.png", true) {}

QuickHideAction::QuickHideAction(kal::qzDMIApplication* application)
    : CommandAction("quickhideaction", "Quick hide", ManagerOf(application)) {
  setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
}

} // namespace kv::client
