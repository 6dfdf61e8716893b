#include <LumerisPlugin/DeteteTaskAction.h>

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzMessageBox.h>

#include <QCoreApplication>

#include <algorithm>

namespace kv::client {

namespace {

// When the task is the active one, the next task of the session becomes
// active, the previous one when it is the last, the consultation task when
// it is alone.
void moveActiveTaskAway(Context& context, const Session& session, const asset::tContainerId& id) {
  if (context.getActiveTaskId() != id) return;
  const auto& tasks = session.editAssetSession()->getContainers();
  const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const asset::Container* task) {
    return task && task->getContainerId() == id;
  });
  asset::tContainerId next;
  if (found != tasks.end()) {
    const auto after = std::next(found);
    if (after != tasks.end() && *after)
      next = (*after)->getContainerId();
    else if (found != tasks.begin() && *std::prev(found))
      next = (*std::prev(found))->getContainerId();
  }
  if (next.isEmpty() && session.getConsultationTask() && session.getConsultationTask()->editContainer())
    next = session.getConsultationTask()->editContainer()->getContainerId();
  context.setActiveTask(next);
}

} // namespace

DeteteTaskAction::DeteteTaskAction(kal::qzDMIApplication* application)
    : CommandAction("DeteteTaskAction", "Delete task from session", ManagerOf(application)),
      mApplication(application) {
  connect(this, &QAction::triggered, this, &DeteteTaskAction::onTriggered);
}

void DeteteTaskAction::setContainer(asset::Container* container) { mContainer = container; }

asset::Container* DeteteTaskAction::getContainer() const { return mContainer.data(); }

void DeteteTaskAction::onTriggered() {
  // Forgotten whatever happens next; the task may have gone since it was set.
  const QPointer<asset::Container> container = mContainer;
  mContainer = nullptr;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  if (!container || !session || !session->editAssetSession()) return;
  // Taken out of the session but not deleted yet counts as gone too.
  const auto& tasks = session->editAssetSession()->getContainers();
  if (std::find(tasks.begin(), tasks.end(), container.data()) == tasks.end()) return;

  const bool stored = !container->getRevisionInfo().mRevision.isEmpty();
  const QString question =
      stored ? QCoreApplication::translate("DeteteTaskAction", "Remove task \"%1\" from your session ?")
             : QCoreApplication::translate("DeteteTaskAction", "Delete task \"%1\" from your session ?");
  const QString confirm = stored ? QCoreApplication::translate("DeteteTaskAction", "REMOVE")
                                 : QCoreApplication::translate("DeteteTaskAction", "DELETE");
  QWidget* parent = mApplication->getGuiPlugin() ? mApplication->getGuiPlugin()->getApplicationWidget() : nullptr;
  const QMessageBox::StandardButton answer = qz::qzMessageBox::ShowMessage(
      QString(), question.arg(container->getName()), QMessageBox::Ok | QMessageBox::Cancel, parent,
      QStringLiteral("textButton"), false, {{QMessageBox::Ok, confirm}});
  // The box runs its own loop: the task may be gone once it is answered.
  if (answer != QMessageBox::Ok || !container ||
      std::find(tasks.begin(), tasks.end(), container.data()) == tasks.end())
    return;

  const asset::tContainerId id = container->getContainerId();
  if (Context* context = plugin->editContext()) moveActiveTaskAway(*context, *session, id);
  session->removeContainer(id);
  if (kal::kalActionManager* manager = mApplication->getActionManager()) manager->clearUndoStack();
}

} // namespace kv::client
