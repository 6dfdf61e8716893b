/*
 * Remembers which session, task and ordered list a content widget works on, and resolves the task
 * container from them when asked. The selection test is built on getSelectedIds(), so it follows
 * whatever that reports at the moment of the call.
 */
#include <LumerisWidgets/ContentContainerInterface.h>
#include <LumerisWidgets/ContentContainerUserInterface.h>

#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <algorithm>

namespace kv::client {

ContentContainerUserInterface::~ContentContainerUserInterface() = default;

ContentContainerInterface::ContentContainerInterface(ServicesInterface* services)
    : mServices(services) {}

ContentContainerInterface::~ContentContainerInterface() = default;

// Stores the pair as given; nothing is looked up until a container is asked for.
void ContentContainerInterface::setTaskContainer(kv::asset::Session* session,
                                                 const QByteArray& taskId) {
  mSession = session;
  mTaskId = taskId;
}

const kv::asset::Container* ContentContainerInterface::getTaskContainer() const {
  return editTaskContainer();
}

// Looked up on each call, so the container is not cached here; null without a session.
kv::asset::Container* ContentContainerInterface::editTaskContainer() const {
  return mSession ? mSession->getContainer(mTaskId) : nullptr;
}

void ContentContainerInterface::setOrderedListModelId(const QByteArray& id) {
  mOrderedListModelId = id;
}

const QByteArray& ContentContainerInterface::getOrderedListModelId() const {
  return mOrderedListModelId;
}

bool ContentContainerInterface::isSelected(const QByteArray& id) const {
  const std::vector<QByteArray> selected = getSelectedIds();
  return std::find(selected.begin(), selected.end(), id) != selected.end();
}

void ContentContainerInterface::onContentClicked() {}

} // namespace kv::client
