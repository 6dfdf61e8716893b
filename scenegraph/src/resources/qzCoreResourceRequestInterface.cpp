/*
 * Answers which dynamic resource belongs to an id and whether a live renderable still uses it, and
 * keeps status bits that say a build is wanted. Lookups go from mResources to a set of user ids
 * and on to mRenderables. After construction the status is only touched under mMutex, so it can be
 * raised on one thread and consumed on another.
 */
#include <qzSceneGraph/qzCoreResourceRequestInterface.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzRenderableSpatial.h>

namespace qz {

qzCoreResourceRequestInterface::qzCoreResourceRequestInterface(bool flag) : mStatus(flag ? 1u : 0u) {}
qzCoreResourceRequestInterface::~qzCoreResourceRequestInterface() = default;

void qzCoreResourceRequestInterface::markRenderableDirty(qzRenderableSpatial& renderable) {
  renderable.setDirty(qzSpatial::SF_RENDER_STATE, true, false);
}

qzDynamicLoadingResource* qzCoreResourceRequestInterface::getDynamicResourceFromID(std::uint64_t resourceId,
                                                                                   bool markDirty) {
  const auto found = mResources.find(resourceId);
  if (found == mResources.end() || found->second.mUsers.empty()) return nullptr;
  bool used = false;
  // The loop does not stop at the first live user, because each one may have to be marked dirty.
  // With users {4, 9} and only 9 in mRenderables, 4 is skipped and the resource is returned; with
  // neither, the result is null.
  for (const std::uint64_t user : found->second.mUsers) {
    const auto renderable = mRenderables.find(user);
    if (renderable == mRenderables.end()) continue;
    used = true;
    if (markDirty && renderable->second.mRenderable) markRenderableDirty(*renderable->second.mRenderable);
  }
  return used ? found->second.mResource : nullptr;
}

// True means no user is left, which includes an unknown resource id. The emptied entry stays in
// mResources, and getDynamicResourceFromID treats it as absent.
bool qzCoreResourceRequestInterface::removeDynamicResourceFromID(std::uint64_t resourceId,
                                                                 std::uint64_t renderableId) {
  const auto found = mResources.find(resourceId);
  if (found == mResources.end()) return true;
  found->second.mUsers.erase(renderableId);
  return found->second.mUsers.empty();
}

void qzCoreResourceRequestInterface::schedulingthread_getClientStatus(bool& needBuild, bool& needUpdate) {
  mMutex.lock();
  // Reading and clearing under one lock keeps a setBuildNeeded call from falling between the two
  // and getting lost.
  needBuild = (mStatus & kBuildNeeded) != 0;
  mStatus &= ~kBuildNeeded;
  mMutex.unlock();
  needUpdate = false;
}

void qzCoreResourceRequestInterface::mainthread_onEngineUpdate(qzEngineInterface* engine) {
  mProducers.clear();
  if (engine) engine->getAllVisibleSetProducers(mProducers);
}

void qzCoreResourceRequestInterface::clearResourceRequestClient() {
  mMutex.lock();
  mStatus &= ~kBuildNeeded;
  // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
  std::vector<std::uint64_t>().swap(mWork8);
  std::vector<std::pair<std::uint64_t, std::uint64_t>>().swap(mWork16);
  std::vector<std::pair<std::uint64_t, std::uint64_t>>().swap(mClientWork2);
  std::vector<std::uint64_t>().swap(mClientWork3);
  mMutex.unlock();
}

void qzCoreResourceRequestInterface::setBuildNeeded() {
  mMutex.lock();
  mStatus |= kBuildNeeded;
  mMutex.unlock();
}

void qzCoreResourceRequestInterface::clearBuildNeeded() {
  mMutex.lock();
  mStatus &= ~kBuildNeeded;
  mMutex.unlock();
}

std::uint32_t qzCoreResourceRequestInterface::getStatusFlags() const {
  mMutex.lock();
  const std::uint32_t status = mStatus;
  mMutex.unlock();
  return status;
}

} // namespace qz
