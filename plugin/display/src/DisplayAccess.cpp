#include "DisplayAccess.h"

#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

namespace kv::client {

void CancelScreenshot(kal::qzDMIApplication* application) {
  kal::kalActionManager* actions = application ? application->getActionManager() : nullptr;
  if (auto* action = dynamic_cast<ScreenshotAction*>(actions ? actions->getActionByName("ScreenshotAction") : nullptr))
    action->requestCancel();
}

KevraneDisplay* DisplayOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return plugin ? plugin->editKevraneDisplay() : nullptr;
}

qz::qzEngineInterface* EngineOf(kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

} // namespace kv::client
