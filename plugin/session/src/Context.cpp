#include <LumerisPlugin/Context.h>

#include <LumerisPlugin/Session.h>

#include <TaskCore/VisualContextInterface.h>

namespace kv::client {

namespace {

// Stores `id` and tells `changed` when it differs from what was stored.
template <typename Signal>
void setId(Context* context, QByteArray& stored, const QByteArray& id, Signal changed) {
  if (stored == id) return;
  stored = id;
  emit(context->*changed)(stored);
}

} // namespace

Context::Context(kal::qzDMIApplication*, Session* session, KevraneWidget*) : mSession(session) {}

Context::~Context() = default;

void Context::finalizeContext() {
  mActiveTaskId.clear();
  mActiveVisualContextId.clear();
  mActiveApplicableConfId.clear();
}

void Context::setActiveTask(const QByteArray& containerId) {
  mActiveTaskId = containerId;
  emit activeTaskChanged(mActiveTaskId);
}

void Context::setActiveTaskWidget(QWidget* widget) { mActiveTaskWidget = widget; }

void Context::setActiveObjectGroup(const QByteArray& id) {
  setId(this, mActiveObjectGroupId, id, &Context::activeObjectGroupChanged);
}

bool Context::createVisualContext(const QByteArray& id) {
  if (mVisualContexts.count(id)) return false;
  mVisualContexts.emplace(id, std::make_unique<VisualContextInterface>());
  return true;
}

bool Context::removeVisualContext(const QByteArray& id) {
  const auto found = mVisualContexts.find(id);
  if (found == mVisualContexts.end()) return false;
  mVisualContexts.erase(found);
  return true;
}

void Context::setActiveVisualContextId(const QByteArray& id) {
  if (mActiveVisualContextId == id) return;
  mActiveVisualContextId = id;
  emit activeVisualContextChanged();
}

// The display follows the active ids through the signals; `refresh` is its
// request and is answered there.
void Context::setActiveVisibility(const QByteArray& id, bool) {
  setId(this, mActiveVisibilityId, id, &Context::activeVisibilityChanged);
}

void Context::setActiveColorsModel(const QByteArray& id, bool) {
  setId(this, mActiveColorsModelId, id, &Context::activeColorsModelChanged);
}

void Context::setActiveCutPlanesId(const QByteArray& id) {
  setId(this, mActiveCutPlanesId, id, &Context::activeCutPlanesIdChanged);
}

void Context::setEditingCutPlaneId(const QByteArray& id) {
  setId(this, mEditingCutPlaneId, id, &Context::editingCutPlaneIdChanged);
}

void Context::setActiveAnnotationId(const QByteArray& id, bool mode) {
  mActiveAnnotationMode = mode;
  setId(this, mActiveAnnotationId, id, &Context::activeAnnotationIdChanged);
}

void Context::setActiveCameraId(const QByteArray& id, bool allowDrawingEdit) {
  if (mDrawingEditAllowed != allowDrawingEdit) {
    mDrawingEditAllowed = allowDrawingEdit;
    emit allowDrawingEditChanged(mDrawingEditAllowed);
  }
  setId(this, mActiveCameraId, id, &Context::activeCameraIdChanged);
}

kv::asset::Session* Context::editSession(bool internal) {
  if (!mSession) return nullptr;
  return internal ? mSession->editInternalSession() : mSession->editAssetSession();
}

const kv::asset::Session* Context::getSession(bool internal) { return editSession(internal); }

VisualContextInterface* Context::editVisualContext(const QByteArray& id) {
  const auto found = mVisualContexts.find(id);
  return found == mVisualContexts.end() ? nullptr : found->second.get();
}

const VisualContextInterface* Context::getVisualContext(const QByteArray& id) { return editVisualContext(id); }

VisualContextInterface* Context::activeVisualContext() const {
  const auto found = mVisualContexts.find(mActiveVisualContextId);
  return found == mVisualContexts.end() ? nullptr : found->second.get();
}

ConfContext* Context::editConfContext() {
  VisualContextInterface* visual = activeVisualContext();
  return visual ? visual->editConfContext() : nullptr;
}

const ConfContext* Context::getConfContext() { return editConfContext(); }

VisibilityContext* Context::editVisibilityContext() {
  VisualContextInterface* visual = activeVisualContext();
  return visual ? visual->editVisibilityContext() : nullptr;
}

const VisibilityContext* Context::getVisibilityContext() { return editVisibilityContext(); }

void Context::setActiveApplicableConfId(const QByteArray& id) {
  setId(this, mActiveApplicableConfId, id, &Context::activeApplicableConfIdChanged);
}

void Context::setActiveLegendId(const QByteArray& id) {
  setId(this, mActiveLegendId, id, &Context::activeLegendIdChanged);
}

void Context::setActiveExportsModel(const QByteArray& id) {
  setId(this, mActiveExportsModelId, id, &Context::activeExportsModelChanged);
}

} // namespace kv::client
