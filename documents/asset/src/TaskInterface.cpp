#include <TaskCore/TaskInterface.h>

#include "ContentIndex.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>

namespace kv::asset {

TaskInterface::TaskInterface(Container* container) : mContainer(container) {
  if (container == nullptr) return;
  connect(container, &QObject::destroyed, this, &TaskInterface::onContainerDestroyed);
  mContainerId = container->getContainerId();
}

TaskInterface::~TaskInterface() = default;

void TaskInterface::addContextMenuActions(QMenu*, const QPoint&) const {}

void TaskInterface::onContainerDestroyed() { mContainer = nullptr; }

void TaskInterface::setTaskActive(bool active) {
  if (!mTaskActive) SetAsyncDocumentAcceptUpdateOnContainer(mContainer, false);
  if (active == mTaskActive) return;
  mTaskActive = active;
  SetAsyncDocumentAcceptUpdateOnContainer(mContainer, active);
  onTaskActiveChanged(active);
}

void TaskInterface::SetAsyncDocumentAcceptUpdateOnContainer(Container* container, bool accept) {
  if (container == nullptr) return;
  const ContentIndex& contents = *static_cast<ContainerInterface*>(container)->mContents;
  // Collected first: a switch may start work that reaches the container.
  std::vector<kv::client::ConfContext*> contexts;
  std::vector<kv::client::FilterSolver*> solvers;
  for (const ContentIndex::Entry& entry : contents) {
    // A configuration context is no content model of its own: a content
    // that is one as well is found by a cross cast.
    if (auto* context = dynamic_cast<kv::client::ConfContext*>(entry.mContent))
      contexts.push_back(context);
    if (auto* group = qobject_cast<kv::client::ObjectGroupModel*>(entry.mContent))
      if (kv::client::FilterSolver* solver = group->editFilterSolver()) solvers.push_back(solver);
  }
  // Contexts first: the solvers compute within them.
  for (kv::client::ConfContext* context : contexts) {
    context->setAsyncDocumentAcceptUpdate(accept);
    if (!accept) context->cancelAsyncDocumentUpdate();
  }
  for (kv::client::FilterSolver* solver : solvers) {
    solver->setAsyncDocumentAcceptUpdate(accept);
    if (accept)
      solver->updateSolver(false);
    else
      solver->cancelUpdateSolver();
  }
}

} // namespace kv::asset
