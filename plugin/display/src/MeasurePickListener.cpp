/*
 * Passes the first pick result's raw id and point to the registered measure action, and does
 * nothing without an application, a result or that action.
 */
#include <LumerisPlugin/MeasurePickListener.h>

#include <LumerisPlugin/MeasureAction.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>

namespace kv::client {

void MeasurePickListener::onPick(const std::vector<ScreenPicker::PickResult>& results,
                                 const PickRequest&) {
  if (!mApplication || results.empty()) return;
  kal::kalActionManager* actions = mApplication->getActionManager();
  // qobject_cast gives null for an action of another type under this name.
  auto* action =
      actions ? qobject_cast<MeasureAction*>(actions->getActionByName("measureaction")) : nullptr;
  if (!action) return;
  const ScreenPicker::PickResult& first = results.front();
  action->onPick(first.id.rawData(), first.point);
}

} // namespace kv::client
