/*
 * Resets a built-in action by passing the subclass's default through its own string setter; the
 * application must not be null.
 */
#include <KalViewer/kalBuiltInAction.h>

#include "kalBuiltInActionSupport.h"

namespace kal {

kalBuiltInAction::kalBuiltInAction(const QString& standardName, const QString& text, qzDMIApplication* application)
    : kalAction(standardName, text, application->getActionManager()), mApplication(application) {}

void kalBuiltInAction::reset() { setStateFromString(defaultState()); }

} // namespace kal
