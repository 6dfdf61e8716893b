#include <LumerisPlugin/ReviewToolActions.h>

namespace kv::client {

CutPlaneAction::CutPlaneAction(kal::qzDMIApplication* application)
    : CommandAction("cutplaneaction", "Show the cut plane tool", ManagerOf(application),
                    ":/icons/icons/cutPlane.png", true) {}

QuickHideAction::QuickHideAction(kal::qzDMIApplication* application)
    : CommandAction("quickhideaction", "Quick hide", ManagerOf(application)) {
  setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
}

} // namespace kv::client
