/*
 * Runs the viewer's frame loop and owns its built-in actions. startApplication sets a repeating
 * timer whose ticks go through onEngineUpdate to updateApplication, which updates the application
 * and then the GUI plug-in; stopApplication undoes this and destroys the actions. Other code can
 * pause or slow the timer while it runs. If a tick finds no engine, the loop stops for good with
 * an error box and the application quits.
 */
#include <KalViewer/ViewerApp.h>

#include <KalViewer/PluginManager.h>
#include <KalViewer/SingleInstanceMessage.h>
#include <KalViewer/kalBackfaceCullingAction.h>
#include <KalViewer/kalNavigationModeAction.h>
#include <KalViewer/kalRenderingModeAction.h>
#include <KalViewer/kalXRayAction.h>

#include "ViewerLog.h"
#include "ViewerResources.h"

#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMRenderer.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace kal {

using impl::logStep;

ViewerApp* ViewerApp::msInstance = nullptr;

ViewerApp::ViewerApp(qzDMIApplication* application)
    : mApplication(application), mTimer(std::make_unique<QTimer>()) {
  msInstance = this;
  impl::RegisterStateIcons();
  // Gives the manager the pointer through which it forwards timer requests; the destructor takes
  // it back, so the application object must outlive this one.
  if (auto* manager = dynamic_cast<PluginManager*>(application)) manager->setViewerApp(this);
}

ViewerApp::~ViewerApp() {
  if (auto* manager = dynamic_cast<PluginManager*>(mApplication)) manager->setViewerApp(nullptr);
  // Cleared only if it still points here, so destroying an older object does not unregister a
  // newer one.
  if (msInstance == this) msInstance = nullptr;
}

void ViewerApp::createActions() {
  logStep("start Actions creation");
  addAction(new kalBackfaceCullingAction(mApplication));
  addAction(new kalXRayAction(mApplication));
  addAction(new kalRenderingModeAction(mApplication));
  addAction(new kalNavigationModeAction(mApplication));
  mApplication->getActionManager()->resetActionsStates();
  logStep("End Actions creation");
}

void ViewerApp::addAction(kalAction* action) {
  mApplication->getActionManager()->addAction(action);
  // The manager only gets the pointer registered; this list is what destroyActions uses to delete
  // the actions.
  mActions.push_back(action);
}

void ViewerApp::destroyActions() {
  for (kalAction* action : mActions) {
    // Unregistered before the delete, so the manager does not keep a pointer to a destroyed
    // action.
    mApplication->getActionManager()->removeAction(action);
    delete action;
  }
  mActions.clear();
}

void ViewerApp::startApplication() {
  logStep("start application called");
  // The unique connection keeps a second start from running two updates on every tick.
  connect(mTimer.get(), &QTimer::timeout, this, &ViewerApp::onEngineUpdate, Qt::UniqueConnection);
  mTimer->setInterval(kFramePeriodMs);
  mTimer->setSingleShot(false);
  mTimer->start();
  if (!mFrameLogPath.isEmpty()) {
    mFrameLog.setFileName(mFrameLogPath);
    // Appending keeps the lines of earlier runs, and unbuffered writing hands over each line at
    // once, so lines survive a crash. If the file cannot be opened, the viewer runs on without a
    // frame log.
    if (!mFrameLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
      impl::viewerLog(qz::WARNING) << "cannot write the frame log " << mFrameLogPath.toUtf8().constData() << ": "
                                   << mFrameLog.errorString().toUtf8().constData();
  }
  mApplication->applicationStarted();
  logStep("End start application");
}

void ViewerApp::stopApplication() {
  logStep("stop Application called");
  mTimer->stop();
  disconnect(mTimer.get(), &QTimer::timeout, this, &ViewerApp::onEngineUpdate);
  mFrameLog.close();
  destroyActions();
  mApplication->getActionManager()->clearUndoStack();
  logStep("End stop Application");
}

void ViewerApp::setUpdateEngineEnabled(bool enabled) {
  if (enabled) mTimer->start();
  else mTimer->stop();
}

// Counts requests, so several callers can ask for the slow rate independently: after two requests
// and one release it is still slow, and the second release restores the normal period. A release
// too many leaves the count at zero.
void ViewerApp::setLowUpdateEngineFrequency(bool enabled) {
  if (enabled) ++mLowFrequencyRequests;
  else if (mLowFrequencyRequests > 0) --mLowFrequencyRequests;
  const int period = mLowFrequencyRequests > 0 ? kLowFramePeriodMs : kFramePeriodMs;
  // A stopped timer only takes the new period; starting it here would resume updates that
  // setUpdateEngineEnabled had paused.
  if (mTimer->isActive()) mTimer->start(period);
  else mTimer->setInterval(period);
}

void ViewerApp::clearViewerApp() { mApplication->getActionManager()->clearUndoStack(); }

void ViewerApp::parseMessage(const QString& pMessage) {
  const QStringList arguments = SingleInstanceMessage::Decode(pMessage);
  if (kalGUIPlugin* plugin = mApplication->getGuiPlugin()) plugin->onApplicationMsgReceived(arguments);
}

void ViewerApp::cancel() {
  mApplication->setApplicationStatus(qzDMIApplication::AppStatusCancelling, QString());
  // Lets the interface react to the cancelling status before the frame updaters are cancelled.
  QCoreApplication::processEvents();
  mApplication->cancelFrameUpdaters();
}

void ViewerApp::onEngineUpdate() {
  if (!mFrameLog.isOpen()) {
    updateApplication();
    return;
  }
  // The duration uses the steady clock, which system time changes do not disturb; the wall clock
  // serves only to stamp the line.
  const auto start = std::chrono::steady_clock::now();
  updateApplication();
  const double tookMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long long wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Large enough: the time takes at most 20 characters and the space and newline two, leaving 41
  // for the duration. A time of 5000 and 4.25 ms gives "5000 4.250".
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%lld %.3f\n", wallMs, tookMs);
  mFrameLog.write(line, length);
}

void ViewerApp::updateApplication() {
  qzDMRenderer* renderer = mApplication->getDMRenderer();
  // Looked up on every tick, since the application drops its renderer at shutdown.
  if (renderer && renderer->getEngine()) {
    mApplication->onFrameUpdate();
    if (kalGUIPlugin* plugin = mApplication->getGuiPlugin()) plugin->updateOneFrame();
    return;
  }
  // The box runs its own event loop: without stopping the timer first each
  // further tick would open another box.
  mTimer->stop();
  // Covers the case where the timer is started again while the box is open, which would otherwise
  // open a second one.
  if (mEngineFailureShown) return;
  mEngineFailureShown = true;
  QMessageBox::critical(nullptr, QCoreApplication::translate("ViewerApp", "3DAvavi Fatal Error"),
                        QCoreApplication::translate("ViewerApp",
                                                    "Failed to initialize renderer. Please try to run the configurator."),
                        QMessageBox::Ok);
  QCoreApplication::quit();
}

} // namespace kal
