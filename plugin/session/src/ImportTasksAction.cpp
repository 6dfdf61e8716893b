/*
 * Imports task files into the current session in two stages joined by a callback. onTriggered
 * settles the file list and hands it to the asset driver; the driver reports back through the
 * static OnImported, which forwards to onImported. That method goes over the results twice: first
 * to count duplicates and ask one question for all of them, then to build, optionally clone, and
 * add each task. The application status is Importing from the driver call until the callback or a
 * refusal sets it back to Idle.
 */
#include <LumerisPlugin/ImportTasksAction.h>

#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>
#include <set>

namespace kv::client {

namespace {

// Looks the text up under the fixed "ImportTasksAction" context; Qt returns the source text when
// it finds no translation.
QString translated(const char* text) {
  return QCoreApplication::translate("ImportTasksAction", text);
}

void warn(const QString& text) {
  qz::qzLogObject(qz::WARNING, "asset", qz::qzLog::editPtr()) << text.toStdString();
}

} // namespace

ImportTasksAction::ImportTasksAction(ServicesInterface* services,
                                     kal::qzDMIApplication* application)
    : CommandAction("ImportTasksAction", "Import task", ManagerOf(application),
                    ":/icons/icons/download_file.png"),
      mServices(services), mApplication(application) {
  connect(this, &QAction::triggered, this, &ImportTasksAction::onTriggered);
}

void ImportTasksAction::onTriggered() {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  asset::AssetDriver* driver = plugin ? plugin->editAssetDriver() : nullptr;
  if (!driver) return;
  QStringList files;
  // Swapping empties mFiles, so a preset list serves one trigger only and the next one opens the
  // dialog.
  files.swap(mFiles);
  if (files.isEmpty()) {
    // The update engine stays off just while the modal dialog runs, and is back on before the test
    // for a cancelled choice can return.
    mApplication->setUpdateEngineEnabled(false);
    files = QFileDialog::getOpenFileNames(nullptr, QCoreApplication::translate("", "Import tasks"),
                                          Session::getLastTaskImportExportFolder(mApplication),
                                          QStringLiteral("*.oot"));
    mApplication->setUpdateEngineEnabled(true);
  }
  if (files.isEmpty()) return;
  Session::setLastTaskImportExportFolder(mApplication, QFileInfo(files.front()).absolutePath());
  // Set ahead of the driver call, so that the Idle set by the completion comes after it and is not
  // overwritten.
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusImporting, QString());
  // The driver keeps a raw pointer to this action as user data, so the action has to live until
  // the completion. On a refusal the status is restored here.
  if (!driver->importContainers(files, &ImportTasksAction::OnImported, this)) {
    mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
    GuiServices::Toast(mApplication, translated("Unable to import tasks"), 2500);
  }
}

void ImportTasksAction::OnImported(asset::AssetDriver::tImportResults& results, void* action) {
  static_cast<ImportTasksAction*>(action)->onImported(results);
}

void ImportTasksAction::onImported(asset::AssetDriver::tImportResults& results) {
  mApplication->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  if (results.empty()) {
    GuiServices::Toast(mApplication, translated("No tasks to import"), 2500);
    return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  // The status is already Idle here, so leaving without a session does not keep the application in
  // Importing.
  if (!session || !session->editAssetSession()) return;
  const asset::Session& tasks = *session->editAssetSession();

  int duplicates = 0;
  // Ids read so far in this batch. With two files holding the same new task, the first only enters
  // the set and the second is counted, giving one duplicate; if the session already has that task,
  // both are counted, giving two.
  std::set<asset::tContainerId> seen;
  for (const asset::AssetDriver::tImportResult& result : results) {
    // Failed files are passed over in silence here; the second loop reports them.
    if (result.mStatus.mType != asset::AssetDriver::RRST_Ok) continue;
    const asset::tContainerId& id = result.mContainer.getRevisionInfo().mContainerId;
    if (tasks.getContainer(id)) {
      ++duplicates;
      warn(QStringLiteral("task loaded from ") + result.mFilePath +
           QStringLiteral(" is already in the session"));
    } else if (seen.count(id)) {
      ++duplicates;
      warn(QStringLiteral("task loaded from ") + result.mFilePath +
           QStringLiteral(" is already in an other file"));
    }
    seen.insert(id);
  }

  // Stays false when there are no duplicates, in which case no question is asked.
  bool copies = false;
  if (duplicates > 0) {
    const QString question = duplicates == 1
                                 ? translated("1 task is already in the session or in several "
                                              "imported files. What do you want to do ?")
                                 : QString::number(duplicates) +
                                       translated(" tasks are already in the session or in several "
                                                  "imported files. What do you want to "
                                                  "do ?");
    QWidget* parent = mApplication->getGuiPlugin()
                          ? mApplication->getGuiPlugin()->getApplicationWidget()
                          : nullptr;
    const QMessageBox::StandardButton answer = qz::qzMessageBox::ShowMessage(
        translated("Import task(s)"), question, QMessageBox::Ok | QMessageBox::Ignore, parent,
        QStringLiteral("textButton"), false,
        {{QMessageBox::Ok, translated("IMPORT A COPY")},
         {QMessageBox::Ignore,
          duplicates == 1 ? translated("IGNORE IT") : translated("IGNORE THEM")}});
    // Any other answer, such as closing the box, drops the whole import, including tasks that are
    // not duplicates. Nothing has been added to the session yet.
    if (answer != QMessageBox::Ok && answer != QMessageBox::Ignore) {
      GuiServices::Toast(mApplication, translated("Task import canceled"), 2500);
      return;
    }
    copies = answer == QMessageBox::Ok;
  }

  QStringList messages;
  asset::tContainerId first;
  for (const asset::AssetDriver::tImportResult& result : results) {
    if (result.mStatus.mType != asset::AssetDriver::RRST_Ok) {
      // Both values go into one arg call, so a "%2" inside the file path is not taken for a
      // placeholder.
      const QString message = translated("Unable to import task :%1\n%2")
                                  .arg(result.mFilePath, result.mStatus.toString());
      warn(message);
      messages << message;
      continue;
    }
    std::unique_ptr<asset::ContainerInterface> built(
        asset::factory::BuildContainer(result.mContainer));
    // For a moment both pointers own the same object. If the cast fails, container is null and
    // built deletes the object; if it succeeds, built must release it before anything can leave
    // this turn.
    std::unique_ptr<asset::Container> container(dynamic_cast<asset::Container*>(built.get()));
    if (!container) continue;
    built.release();
    // A duplicate is copied before the read one goes, never after.
    if (tasks.getContainer(container->getContainerId())) {
      // "Ignore" skips the task without a message, as the user has chosen it.
      if (!copies) continue;
      container.reset(CloneTasksAction::cloneTask(container.get()));
      if (!container) continue;
    }
    // Read after the possible cloning, so it is the id of the object that is added, and copied
    // because container gives the object up below.
    const asset::tContainerId id = container->getContainerId();
    // The session becomes the owner only when it accepts the task. On a refusal container still
    // owns it and deletes it at the end of this turn.
    if (!session->addContainer(container.get())) continue;
    container.release();
    if (first.isEmpty()) first = id;
  }

  // A single failed file is enough to choose this branch: tasks that did import stay in the
  // session, but the success toast and the activation of the first one are skipped.
  if (!messages.isEmpty())
    GuiServices::Toast(mApplication, messages.join(QLatin1Char('\n')), 2500);
  else if (first.isEmpty())
    GuiServices::Toast(mApplication, translated("No tasks to import"), 2500);
  else {
    // The session announces each added task queued, and the plug-in core
    // makes each the active one as it comes, which clears the toasts: the
    // first task is activated, then the toast shown, after those.
    QMetaObject::invokeMethod(
        this,
        [this, first] {
          // Runs from the event loop, and is dropped if this action is deleted first. Only the id
          // is captured; the session and the task are looked up again because either may be gone
          // by then.
          const asset::Session* tasks =
              mServices && mServices->mContext ? mServices->mContext->getSession(false) : nullptr;
          if (tasks && tasks->getContainer(first)) mServices->mContext->setActiveTask(first);
          GuiServices::Toast(mApplication, translated("Import tasks successful"), 2500);
        },
        Qt::QueuedConnection);
  }
}

} // namespace kv::client
