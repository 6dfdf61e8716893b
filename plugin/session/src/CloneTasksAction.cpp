/*
 * Duplicates the task whose id is held in mTaskId and adds the duplicate to the session being
 * edited. The trigger reads the source from the services' session, cloneTask() builds a new
 * container from its record, and the plugin's edit session receives it. When a link of that chain
 * is null, nothing is added.
 */
#include <LumerisPlugin/CloneTasksAction.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>

#include <QCoreApplication>

namespace kv::client {

CloneTasksAction::CloneTasksAction(ServicesInterface* services, kal::qzDMIApplication* application)
    : CommandAction("CloneTasksAction", "Clone task", ManagerOf(application),
                    ":/icons/icons/copy.png"),
      mServices(services), mApplication(application) {
  connect(this, &QAction::triggered, this, &CloneTasksAction::onTriggered);
}

asset::Container* CloneTasksAction::cloneTask(const asset::Container* task) {
  if (!task) return nullptr;
  asset::PrivateContainer record;
  task->toPrivateContainer(record);
  record.clonePrivateContainer(false);
  asset::ContainerInterface* built = asset::factory::BuildContainer(record);
  auto* copy = dynamic_cast<asset::Container*>(built);
  if (!copy) {
    // The factory returns the general interface, so a result of another type is freed here;
    // deleting null is harmless.
    delete built;
    return nullptr;
  }
  copy->setName(copy->getName() + QCoreApplication::translate("CloneTasksAction", " - Copy"));
  // Fresh ids keep the copy's contents from sharing ids with the source task's.
  copy->createNewIdsForAllContents();
  return copy;
}

void CloneTasksAction::onTriggered() {
  const asset::Session* tasks =
      mServices && mServices->mContext ? mServices->mContext->getSession(false) : nullptr;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  if (!tasks || !session) return;
  asset::Container* copy = cloneTask(tasks->getContainer(mTaskId));
  // A refused copy still belongs to this method, so it is freed here.
  if (copy && !session->addContainer(copy)) delete copy;
}

} // namespace kv::client
