/*
 * Exports one task to a file chosen by the user and reports the outcome in a toast. onTriggered
 * starts the export, and the asset driver answers through the static OnExported, which gets the
 * action back as an untyped pointer. The application status is set to storing before the request
 * and back to idle once it is refused or answered.
 */
#include <LumerisPlugin/ExportTasksAction.h>

#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace kv::client {

namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("ExportTasksAction", text);
}

} // namespace

ExportTasksAction::ExportTasksAction(ServicesInterface* services,
                                     kal::qzDMIApplication* application)
    : CommandAction("ExportTasksAction", "Export task", ManagerOf(application),
                    ":/icons/icons/export.png"),
      mServices(services), mApplication(application) {
  connect(this, &QAction::triggered, this, &ExportTasksAction::onTriggered);
}

void ExportTasksAction::onTriggered() {
  const asset::Session* tasks =
      mServices && mServices->mContext ? mServices->mContext->getSession(false) : nullptr;
  const asset::Container* task = tasks ? tasks->getContainer(mTaskId) : nullptr;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  asset::AssetDriver* driver = plugin ? plugin->editAssetDriver() : nullptr;
  if (!task || !driver) return;

  QWidget* parent =
      mApplication->getGuiPlugin() ? mApplication->getGuiPlugin()->getApplicationWidget() : nullptr;
  // Updates are held only while the dialog is open; they resume before the path is tested, so a
  // cancel restores them too.
  mApplication->setUpdateEngineEnabled(false);
  const QString path = QFileDialog::getSaveFileName(
      parent, QCoreApplication::translate("", "Export task"),
      Session::getLastTaskImportExportFolder(mApplication), QStringLiteral("*.oot"));
  mApplication->setUpdateEngineEnabled(true);
  // A cancelled dialog gives an empty path, and the remembered folder then stays as it was.
  if (path.isEmpty()) return;
  Session::setLastTaskImportExportFolder(mApplication, QFileInfo(path).absolutePath());

  // The dialog ran its own loop: the task may have gone meanwhile.
  task = tasks->getContainer(mTaskId);
  if (!task) return;
  // One request goes out, which is why onExported accepts exactly one result.
  asset::AssetDriver::tExportRequests requests(1);
  task->toPrivateContainer(requests.front().mContainer);
  requests.front().mFilePath = path;
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusStoring, QString());
  if (driver->exportContainers(requests, &ExportTasksAction::OnExported, this)) {
    // Kept apart from mTaskId, so choosing another task during the export doesn't send the new
    // revisions to the wrong one.
    mWrittenId = mTaskId;
  } else {
    // A refused request is closed here with status and toast, as onExported does for an accepted
    // one.
    mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
    GuiServices::Toast(mApplication, translated("Unable to export task"), 2500);
  }
}

// The pointer is the `this` given to exportContainers, so the action has to exist until the driver
// has answered.
void ExportTasksAction::OnExported(asset::AssetDriver::tExportResults& results, void* action) {
  static_cast<ExportTasksAction*>(action)->onExported(results);
}

void ExportTasksAction::onExported(const asset::AssetDriver::tExportResults& results) {
  // Reset before the count is tested, so an unexpected number of results doesn't leave the
  // application shown as storing.
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  if (results.size() != 1) return;
  const asset::AssetDriver::tExportResult& result = results.front();
  const asset::Session* tasks =
      mServices && mServices->mContext ? mServices->mContext->getSession(false) : nullptr;
  // Found again by id, because the task may have left the session during the export. The tests
  // below run in order, and updateAfterCommitOrExport, which changes the task, is reached only
  // when the driver reports success and the task is still there.
  asset::Container* task = tasks ? tasks->getContainer(mWrittenId) : nullptr;
  QString text;
  if (result.mStatus.mType != asset::AssetDriver::RRST_Ok)
    text = translated("Unable to export task :%1\n%2")
               .arg(result.mFilePath, result.mStatus.toString());
  else if (!task)
    text = translated("Unable to export task : internal error");
  else if (!task->updateAfterCommitOrExport(result.mRevisions))
    text = translated("Unable to export task : post update error");
  else
    text = translated("Export task successful");
  GuiServices::Toast(mApplication, text, 2500);
}

} // namespace kv::client
