/*
 * Finds the container and the model behind a cut plane's content id, looking in the active task
 * first and then in the consultation task, with null for whatever cannot be found.
 */
#include <LumerisPlugin/CutPlaneLookup.h>

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/ContentLookup.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/Session.h>

namespace kv::client {

kv::asset::Container* findConsultationContainer(const Session* session) {
  if (!session || !session->getConsultationTask() || !session->editInternalSession()) return nullptr;
  return session->editInternalSession()->getContainer(session->getConsultationTask()->getContainerId());
}

// The active container wins if it holds the id. The consultation container is returned without
// such a check, so a result does not prove that the id exists in it. Without an active container
// the answer is null, even for a consultation cut plane.
kv::asset::Container* findCutPlaneContainer(ContextInterface* context, const Session* session,
                                            const kv::asset::tContentId& id) {
  if (!context || !session) return nullptr;
  kv::asset::Container* active = session->getContainer(context->getActiveTaskId());
  if (!active) return nullptr;
  if (!id.isEmpty() && active->getContent<CutPlaneModel>(id)) return active;
  return findConsultationContainer(session);
}

CutPlaneModel* findCutPlaneModel(ContextInterface* context, const Session* session, const kv::asset::tContentId& id) {
  if (id.isEmpty()) return nullptr;
  kv::asset::Container* container = findCutPlaneContainer(context, session, id);
  return container ? getContentAndDependencies<CutPlaneModel>(*container, id) : nullptr;
}

std::vector<CutPlaneModel*> collectCutPlaneModels(const kv::asset::ContainerInterface* container) {
  // A null container gives an empty list, so callers can pass a failed lookup straight in.
  return container ? container->getContentsOfType<CutPlaneModel>() : std::vector<CutPlaneModel*>();
}

} // namespace kv::client
