/*
 * Walks from the application to the screenshot action or the display, testing each link on the
 * way. A null application or a missing manager, action or plug-in ends in no action or a null
 * result.
 */
#include "ScreenshotCancel.h"

#include <LumerisPlugin/ExportActions.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>

namespace kv::client {

void CancelScreenshot(kal::qzDMIApplication* application) {
  kal::kalActionManager* actions = application ? application->getActionManager() : nullptr;
  // An action of that name but of another type also yields null here and is left alone.
  if (auto* action = dynamic_cast<ScreenshotAction*>(actions ? actions->getActionByName("ScreenshotAction") : nullptr))
    action->requestCancel();
}

KevraneDisplay* DisplayOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return plugin ? plugin->editKevraneDisplay() : nullptr;
}

} // namespace kv::client
