/*
 * Writes the session to a file through the asset driver, for both "Save" and "Save as".
 * onTriggered picks the path, fills one export request and starts the export with a heap-allocated
 * SaveContext; OnSessionExported takes that context back when the driver is done. Only a
 * successful export updates the session's path and runs the follow-up action.
 */
#include <LumerisPlugin/SaveAction.h>

#include "SessionFileDialog.h"

#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>

#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QIcon>

#include <memory>

namespace kv::client {

namespace {

// What a save in flight needs once the driver is done. The follow-up is
// guarded: the action it names may be deleted while the file is written.
struct SaveContext {
  kal::qzDMIApplication* mApplication;
  // Kept here because the session learns its new path only after a successful export.
  QString mPath;
  QPointer<QAction> mFollowUp;
};

constexpr int kToastMs = 2500;

} // namespace

SaveAction::SaveAction(kal::qzDMIApplication* application, bool saveAs)
    : kal::kalAction(saveAs ? QStringLiteral("SaveAsAction") : QStringLiteral("SaveAction"),
                     saveAs ? QCoreApplication::translate("SaveAction", "Save as")
                            : QCoreApplication::translate("SaveAction", "Save"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application), mSaveAs(saveAs) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/save.png")));
  setShortcut(QKeySequence(saveAs ? QStringLiteral("CTRL+SHIFT+S") : QStringLiteral("CTRL+S")));
  connect(this, &QAction::triggered, this, &SaveAction::onTriggered);
}

SaveAction::~SaveAction() = default;

void SaveAction::onTriggered() {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  asset::Session* userSession = session ? session->editAssetSession() : nullptr;
  asset::AssetDriver* driver = plugin ? plugin->editAssetDriver() : nullptr;
  if (!userSession) return;

  // "Save as" always asks for a path; "Save" asks only while the session has no file.
  QString path = mSaveAs ? QString() : session->getSessionFile();
  if (path.isEmpty()) {
    QWidget* parent = mApplication->getGuiPlugin() ? mApplication->getGuiPlugin()->getApplicationWidget() : nullptr;
    path = AskSessionFile(mApplication, parent, QCoreApplication::translate("SaveAction", "Save session"), true);
    if (path.isEmpty()) return;
  }

  // One request for the whole session, which is why the completion looks only at the first result.
  asset::AssetDriver::tExportRequests requests(1);
  requests.front().mFilePath = path;
  userSession->toPrivateContainer(requests.front().mContainer);
  requests.front().mCompress = false;

  // A refusal (another save still being written) gives the status back to
  // the task in flight, whose completion ends it.
  const kal::qzDMIApplication::AppStatus former = mApplication->getApplicationStatus();
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusStoring, QString());
  // Owned here until the driver accepts the export, so a refusal frees it on return.
  auto context = std::make_unique<SaveContext>(SaveContext{mApplication, path, mPostSaveAction});
  // The follow-up now belongs to this save alone; a later save does not run it again, even if this
  // one is refused.
  mPostSaveAction = nullptr;
  // A missing driver takes the same path as a refusal: the status is restored and the user is
  // told.
  if (driver && driver->exportContainers(requests, &SaveAction::OnSessionExported, context.get())) {
    context.release(); // the completion releases it
    return;
  }
  mApplication->setApplicationStatus(former, QString());
  GuiServices::Toast(mApplication, QCoreApplication::translate("SaveAction", "Unable to save session"), kToastMs);
}

void SaveAction::OnSessionExported(asset::AssetDriver::tExportResults& results, void* userData) {
  // Takes ownership back from the driver, so each return below frees the context.
  std::unique_ptr<SaveContext> context(static_cast<SaveContext*>(userData));
  kal::qzDMIApplication* application = context->mApplication;
  application->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  if (results.empty()) return;

  const asset::AssetDriver::tExportResult& result = results.front();
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  Session* session = plugin ? plugin->editSession() : nullptr;
  const bool saved = result.mStatus.mType == asset::AssetDriver::RRST_Ok;
  // On failure the session keeps its former path and the follow-up is not run, so an action that
  // waits for the save does not go on with unsaved data.
  if (!saved) {
    GuiServices::Toast(application,
                       QCoreApplication::translate("SaveAction", "Unable to save :%1\n%2")
                           .arg(result.mFilePath, result.mStatus.toString()),
                       kToastMs);
    return;
  }
  if (session && session->editAssetSession()) session->editAssetSession()->updateAfterCommitOrExport(result.mRevisions);
  GuiServices::Toast(application, QCoreApplication::translate("SaveAction", "Save session successful"), kToastMs);
  if (session) session->setSessionFile(context->mPath);
  // Must stay last. If the follow-up were NewAction, which empties the session file, setting the
  // path after it would give the new session the old file. The guarded pointer is null if the
  // action has been deleted.
  if (QAction* followUp = context->mFollowUp.data()) followUp->trigger();
}

} // namespace kv::client
