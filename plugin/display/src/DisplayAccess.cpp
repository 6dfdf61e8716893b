/*
 * Walks from the application to its screenshot action, display or engine, testing each link, so a
 * null application or a missing step yields null rather than a crash. Callers test the result, and
 * look it up again instead of keeping it.
 */
#include "DisplayAccess.h"

#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

namespace kv::client {

ScreenshotAction* ScreenshotActionOf(kal::qzDMIApplication* application) {
  kal::kalActionManager* actions = application ? application->getActionManager() : nullptr;
  // A dynamic_cast of null gives null, so a missing action and one of another type end alike.
  return dynamic_cast<ScreenshotAction*>(actions ? actions->getActionByName("ScreenshotAction") : nullptr);
}

void CancelScreenshot(kal::qzDMIApplication* application) {
  if (ScreenshotAction* action = ScreenshotActionOf(application)) action->requestCancel();
}

KevraneDisplay* DisplayOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return plugin ? plugin->editKevraneDisplay() : nullptr;
}

qz::qzEngineInterface* EngineOf(const kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

} // namespace kv::client
