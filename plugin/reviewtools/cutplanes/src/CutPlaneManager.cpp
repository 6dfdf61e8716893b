/*
 * Keeps a pool of cut plane objects in step with the session: the first consultation cut plane,
 * followed by the entries of the active list. Context signals change which list is followed, and
 * the list's own signals refresh the bindings. As a controller of the engine it also has the
 * handles recomputed from the current camera and viewport.
 */
#include <LumerisPlugin/CutPlaneManager.h>

#include <LumerisPlugin/CutPlaneLookup.h>
#include <LumerisPlugin/CutPlaneObject.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/CutPlanes.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <limits>

namespace kv::client {

CutPlaneManager::CutPlaneManager(kal::qzDMIApplication* application)
    : CutPlaneManager(application, CutPlaneEnvironment::FromApplication(application)) {}

CutPlaneManager::CutPlaneManager(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment)
    : mApplication(application), mEnvironment(environment) {
  setName("CutPlaneManager");
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr) {
    connect(context, &ContextInterface::activeCutPlanesIdChanged, this, &CutPlaneManager::onActiveCutPlanesIdChanged);
    connect(context, &ContextInterface::editingCutPlaneIdChanged, this, &CutPlaneManager::onEditingCutPlaneIdChanged);
    connect(context, &ContextInterface::activeTaskChanged, this, &CutPlaneManager::onActiveTaskChanged);
  }
  if (qz::qzEngineInterface* engine = mEnvironment.engine ? mEnvironment.engine() : nullptr)
    engine->installController(this);
  setPriority(std::numeric_limits<std::int32_t>::max());
  // The consultation cut plane exists with the session and is shown from
  // the start: a loading that activates a task without a cut-plane list
  // changes nothing the manager follows, and would leave it unbound.
  updateCutPlaneObjects();
}

CutPlaneManager::~CutPlaneManager() {
  // The controller is removed first, so that the engine cannot call updateController on objects
  // that are already deleted.
  if (qz::qzEngineInterface* engine = mEnvironment.engine ? mEnvironment.engine() : nullptr)
    engine->removeController(this);
  for (CutPlaneObject* object : mObjects) delete object;
}

// The list is looked up by id in the active task's container at each call, so the result depends
// on the current task as well as on mActiveCutPlanesId. It is null while no list is bound.
CutPlanes* CutPlaneManager::getActiveCutPlanes() const {
  ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr;
  Session* session = mEnvironment.session ? mEnvironment.session() : nullptr;
  if (!context || !session || mActiveCutPlanesId.isEmpty()) return nullptr;
  kv::asset::Container* container = session->getContainer(context->getActiveTaskId());
  return container ? container->getContent<CutPlanes>(mActiveCutPlanesId) : nullptr;
}

CutPlaneObject* CutPlaneManager::findCutPlaneObject(const kv::asset::tContentId& id) const {
  for (CutPlaneObject* object : mObjects)
    if (object->getContentId() == id) return object;
  return nullptr;
}

void CutPlaneManager::rebindActiveList(const kv::asset::tContentId& id) {
  // The old list is found through mActiveCutPlanesId, so it must be disconnected before the id is
  // replaced.
  if (CutPlanes* list = getActiveCutPlanes()) {
    disconnect(list, &CutPlanes::added, this, &CutPlaneManager::updateCutPlaneObjects);
    disconnect(list, &CutPlanes::deleted, this, &CutPlaneManager::updateCutPlaneObjects);
  }
  mActiveCutPlanesId = id;
  if (CutPlanes* list = getActiveCutPlanes()) {
    // UniqueConnection prevents double refreshes if the list is still connected from an earlier
    // binding.
    connect(list, &CutPlanes::added, this, &CutPlaneManager::updateCutPlaneObjects, Qt::UniqueConnection);
    connect(list, &CutPlanes::deleted, this, &CutPlaneManager::updateCutPlaneObjects, Qt::UniqueConnection);
  }
  updateCutPlaneObjects();
}

void CutPlaneManager::onActiveCutPlanesIdChanged(const kv::asset::tContentId& id) { rebindActiveList(id); }

void CutPlaneManager::onActiveTaskChanged(const kv::asset::tContainerId& id) {
  Session* session = mEnvironment.session ? mEnvironment.session() : nullptr;
  const kv::asset::Container* consultation = findConsultationContainer(session);
  // When the consultation task becomes active, the list is unbound, which leaves the consultation
  // cut plane as the one shown.
  if (consultation && consultation->getContainerId() == id) rebindActiveList(kv::asset::tContentId());
  // Editing ends at every task change, whichever task comes next.
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr)
    context->setEditingCutPlaneId(kv::asset::tContentId());
}

// Objects are bound by position and reused. With consultation plane C and list A, B they show C,
// A, B; once A is deleted they show C, B and nothing. The pool grows but does not shrink, and
// spare objects get an empty id, which switches them off.
void CutPlaneManager::updateCutPlaneObjects() {
  std::vector<kv::asset::tContentId> ids;
  Session* session = mEnvironment.session ? mEnvironment.session() : nullptr;
  const std::vector<CutPlaneModel*> consultation = collectCutPlaneModels(findConsultationContainer(session));
  if (!consultation.empty()) ids.push_back(consultation.front()->getContentId());
  if (const CutPlanes* list = getActiveCutPlanes())
    ids.insert(ids.end(), list->getContentList().begin(), list->getContentList().end());
  while (mObjects.size() < ids.size()) mObjects.push_back(new CutPlaneObject(mApplication, mEnvironment));
  for (std::size_t i = 0; i < mObjects.size(); ++i)
    mObjects[i]->setContentId(i < ids.size() ? ids[i] : kv::asset::tContentId());
}

void CutPlaneManager::updateController(qz::qzGenericRenderingContext* context) {
  qz::qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  if (!engine) return;
  int width = 0, height = 0;
  engine->getViewport(width, height);
  const qz::qzCamera* camera = engine->getCamera();
  // The handle's size is worked out from the viewport height, so without a usable height or a
  // camera the handles keep their last shape.
  if (!camera || height <= 0) return;
  for (CutPlaneObject* object : mObjects) object->updateHandle(*camera, height);
}

} // namespace kv::client
