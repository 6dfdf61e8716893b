/*
 * Keeps the ids of what is active in the session and owns the visual contexts, stored by id. Apart
 * from the task and its widget, a setter given the id it already holds emits no id signal.
 * Otherwise it stores the id before emitting, so a slot that reads the context back sees the new
 * value. Changes of visibility, colours and exports are also passed to the active visual context.
 * That context is looked up by id at each use and may be absent, in which case the configuration
 * and visibility getters give null.
 */
#include <LumerisPlugin/Context.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/VisualContext.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/Session.h>

#include <QFrame>
#include <QLayout>

#include <string>
#include <vector>

namespace kv::client {

namespace {

// Stores `id` and tells `changed` when it differs from what was stored.
template <typename Signal>
void setId(Context* context, QByteArray& stored, const QByteArray& id, Signal changed) {
  // A null and an empty QByteArray compare equal, so clearing an id that is already empty emits
  // nothing.
  if (stored == id) return;
  stored = id;
  // The id is stored by now, so a slot that calls the same setter again with this id stops at the
  // test above.
  emit(context->*changed)(stored);
}

} // namespace

// The session may be null; the ids are then cleared only by direct calls. The second connection
// makes each activeTaskChanged, even one for an unchanged task, refresh the active visual context.
Context::Context(kal::qzDMIApplication* application, Session* session, KevraneWidget* mainWidget)
    : mApplication(application), mSession(session), mMainWidget(mainWidget) {
  if (mSession) connect(mSession, &Session::loadingComplete, this, &Context::clearContext);
  connect(this, &ContextInterface::activeTaskChanged, this, &Context::updateVisibilityContext);
}

Context::~Context() = default;

// The object group goes before the task: setActiveObjectGroup finds the groups to switch off
// through mActiveTaskId, which setActiveTask empties. The camera, legend, applicable
// configuration, edited cut plane and active visual context ids are kept.
void Context::clearContext() {
  setActiveObjectGroup(QByteArray());
  setActiveVisibility(QByteArray(), true);
  setActiveColorsModel(QByteArray(), true);
  setActiveCutPlanesId(QByteArray());
  setActiveAnnotationId(QByteArray(), false);
  // Emits even when no task was active, so clearing ends in updateVisibilityContext with the
  // visibility id already empty.
  setActiveTask(QByteArray());
  setActiveExportsModel(QByteArray());
}

void Context::finalizeContext() {
  clearContext();
  // A visual context may still be reached through the active id while it
  // goes: the map is emptied first.
  std::map<QByteArray, std::unique_ptr<VisualContext>> doomed;
  // From here on findVisualContext gives null for any id, even for calls made while the contexts
  // are being destroyed. mActiveVisualContextId keeps its value.
  doomed.swap(mVisualContexts);
  doomed.clear();
}

void Context::updateVisibilityContext() {
  if (VisualContext* visual = editActiveVisualContext()) visual->onVisibilityModelContentChanged();
}

void Context::updateDisplay() {
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
    plugin->requestUpdateDisplay("Context");
}

void Context::applySessionConfigurations() {
  ConfContext* conf = editConfContext();
  if (!conf) return;
  std::vector<std::string> active;
  if (const SessionSettingsModel* settings =
          mSession ? mSession->getSessionSettingsModel() : nullptr)
    for (const ConfigurationList::Entry& entry : settings->getActiveConfigurations())
      active.push_back(entry.id);
  // Without a session or a settings model the list is empty and is still handed over, so it
  // replaces the earlier choice.
  conf->setActiveConfs(active);
}

void Context::setActiveTask(const QByteArray& containerId) {
  // Always announced: listeners re-read the task even when it stays.
  mActiveTaskId = containerId;
  emit activeTaskChanged(mActiveTaskId);
}

// Swaps the widget shown in the tools frame, which is found by object name at each call. A null
// widget takes the old one out of the layout and hides the frame.
void Context::setActiveTaskWidget(QWidget* widget) {
  QLayout* layout = nullptr;
  QFrame* area =
      mMainWidget ? mMainWidget->findChild<QFrame*>(QStringLiteral("toolsFrame")) : nullptr;
  if (area) layout = area->layout();
  // The previous widget may already be gone with its task.
  if (layout && mActiveTaskWidget) layout->removeWidget(mActiveTaskWidget);
  // Remembered even when there is no frame, so a later call knows which widget to take out.
  mActiveTaskWidget = widget;
  if (!area) return;
  area->setVisible(widget != nullptr);
  if (layout && widget) layout->addWidget(widget);
}

// Each group of the active task is told whether it is the chosen one: with groups A, B and C, id B
// gives false, true, false. The groups are set before the signal, so a listener finds them up to
// date. Without a task only the id changes.
void Context::setActiveObjectGroup(const QByteArray& id) {
  if (mActiveObjectGroupId == id) return;
  kv::asset::Session* tasks = mSession ? mSession->editAssetSession() : nullptr;
  if (kv::asset::Container* task = tasks ? tasks->getContainer(mActiveTaskId) : nullptr)
    for (ObjectGroupModel* group : task->getContentsOfType<ObjectGroupModel>())
      group->active(group->getContentId() == id);
  mActiveObjectGroupId = id;
  updateDisplay();
  emit activeObjectGroupChanged(mActiveObjectGroupId);
}

bool Context::createVisualContext(const QByteArray& id) {
  // Tested first so that no VisualContext is built for a taken id; the existing one stays as it
  // is.
  if (mVisualContexts.count(id)) return false;
  mVisualContexts.emplace(id, std::make_unique<VisualContext>(mApplication, this, mSession));
  return true;
}

// The removed context may be the active one. Its id then stays in mActiveVisualContextId, and
// lookups through it give null.
bool Context::removeVisualContext(const QByteArray& id) {
  const auto found = mVisualContexts.find(id);
  if (found == mVisualContexts.end()) return false;
  // Out of the map before it goes, as in finalizeContext.
  std::unique_ptr<VisualContext> doomed = std::move(found->second);
  // Erases only an entry whose pointer has been moved out; the context itself is destroyed when
  // `doomed` leaves scope.
  mVisualContexts.erase(found);
  return true;
}

// The previous context is switched off before the next is switched on, so the two are not active
// together. An id without a context is accepted and leaves none active.
void Context::setActiveVisualContextId(const QByteArray& id) {
  if (mActiveVisualContextId == id) return;
  if (VisualContext* previous = findVisualContext(mActiveVisualContextId))
    previous->setActive(false);
  mActiveVisualContextId = id;
  if (VisualContext* visual = findVisualContext(mActiveVisualContextId)) visual->setActive(true);
  updateDisplay();
  emit activeVisualContextChanged();
}

// `refresh` only decides whether a redraw is requested; the visual context is told to listen again
// either way, and before the signal goes out.
void Context::setActiveVisibility(const QByteArray& id, bool refresh) {
  if (mActiveVisibilityId == id) return;
  mActiveVisibilityId = id;
  if (refresh) updateDisplay();
  if (VisualContext* visual = editActiveVisualContext()) visual->listenVisibilityModel();
  emit activeVisibilityChanged(mActiveVisibilityId);
}

void Context::setActiveColorsModel(const QByteArray& id, bool refresh) {
  if (mActiveColorsModelId == id) return;
  mActiveColorsModelId = id;
  if (refresh) updateDisplay();
  if (VisualContext* visual = editActiveVisualContext()) visual->listenColorsModel();
  emit activeColorsModelChanged(mActiveColorsModelId);
}

void Context::setActiveExportsModel(const QByteArray& id) {
  if (mActiveExportsModelId == id) return;
  mActiveExportsModelId = id;
  if (VisualContext* visual = editActiveVisualContext()) visual->listenExportsModel();
  emit activeExportsModelChanged(mActiveExportsModelId);
}

void Context::setActiveCutPlanesId(const QByteArray& id) {
  setId(this, mActiveCutPlanesId, id, &Context::activeCutPlanesIdChanged);
}

void Context::setEditingCutPlaneId(const QByteArray& id) {
  setId(this, mEditingCutPlaneId, id, &Context::editingCutPlaneIdChanged);
}

void Context::setActiveAnnotationId(const QByteArray& id, bool mode) {
  // Stored ahead of the id test: a new mode with the same id is kept, but no signal tells of it.
  mActiveAnnotationMode = mode;
  setId(this, mActiveAnnotationId, id, &Context::activeAnnotationIdChanged);
}

// The flag and the id are compared separately. The flag goes first, so a slot for the camera id
// already sees the new drawing permission.
void Context::setActiveCameraId(const QByteArray& id, bool allowDrawingEdit) {
  if (mDrawingEditAllowed != allowDrawingEdit) {
    mDrawingEditAllowed = allowDrawingEdit;
    emit allowDrawingEditChanged(mDrawingEditAllowed);
  }
  setId(this, mActiveCameraId, id, &Context::activeCameraIdChanged);
}

void Context::setActiveApplicableConfId(const QByteArray& id) {
  setId(this, mActiveApplicableConfId, id, &Context::activeApplicableConfIdChanged);
}

void Context::setActiveLegendId(const QByteArray& id) {
  setId(this, mActiveLegendId, id, &Context::activeLegendIdChanged);
}

kv::asset::Session* Context::editSession(bool internal) {
  if (!mSession) return nullptr;
  return internal ? mSession->editInternalSession() : mSession->editAssetSession();
}

const kv::asset::Session* Context::getSession(bool internal) { return editSession(internal); }

VisualContext* Context::findVisualContext(const QByteArray& id) const {
  const auto found = mVisualContexts.find(id);
  return found == mVisualContexts.end() ? nullptr : found->second.get();
}

VisualContext* Context::editActiveVisualContext() const {
  return findVisualContext(mActiveVisualContextId);
}

VisualContextInterface* Context::editVisualContext(const QByteArray& id) {
  return findVisualContext(id);
}

const VisualContextInterface* Context::getVisualContext(const QByteArray& id) {
  return findVisualContext(id);
}

ConfContext* Context::editConfContext() {
  VisualContext* visual = editActiveVisualContext();
  return visual ? visual->editConfContext() : nullptr;
}

const ConfContext* Context::getConfContext() { return editConfContext(); }

VisibilityContext* Context::editVisibilityContext() {
  VisualContext* visual = editActiveVisualContext();
  return visual ? visual->editVisibilityContext() : nullptr;
}

const VisibilityContext* Context::getVisibilityContext() { return editVisibilityContext(); }

} // namespace kv::client
