/*
 * Relays between the viewer and a computation: a frame update sets a progress on the GUI plug-in,
 * and a cancel is passed on as a request to the notifier, without waiting here for the worker to
 * end.
 */
#include <LumerisPlugin/ClashFrameUpdater.h>

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>

#include <qzSystem/qzProgressNotifierInterface.h>

namespace kv::client {

ClashFrameUpdater::ClashFrameUpdater(kal::qzDMIApplication* application, qz::qzProgressNotifierInterface* notifier)
    : mApplication(application), mNotifier(notifier) {}

ClashFrameUpdater::~ClashFrameUpdater() = default;

void ClashFrameUpdater::onFrameUpdate() {
  if (!mApplication || !mNotifier) return;
  // A negative progress shows an indeterminate one.
  if (kal::kalGUIPlugin* plugin = mApplication->getGuiPlugin()) plugin->setProgress(-1.f);
}

void ClashFrameUpdater::cancelTreatment() {
  if (mNotifier) mNotifier->cancelJob();
}

} // namespace kv::client
