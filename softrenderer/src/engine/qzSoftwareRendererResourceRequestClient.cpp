#include <qzSoftwareRenderer/qzSoftwareRendererResourceRequestClient.h>

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cassert>
#include <iostream>
#include <memory>

namespace qz {

namespace {

// Scene change bits: 0x40 asks for the visible sets to be cleared; any of
// 0x105C (structure, visibility, resources, and bit 2, which a new budget
// sets too) asks for the visible list to be rebuilt.
constexpr std::uint32_t kClearBit = 0x40;
constexpr std::uint32_t kRebuildBits = 0x105C;
constexpr std::uint32_t kBudgetBit = 0x4;
// The registration budget of one main-thread pass: at least this many new
// renderables, then only while less than kMaxPassMs have passed.
constexpr int kMinRegistrations = 100;
constexpr double kMaxPassMs = 15.0;

/// The lock held for a scope.
class Locked {
public:
  explicit Locked(qzMutex& mutex) : mMutex(mutex) { mMutex.lock(); }
  ~Locked() { mMutex.unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

private:
  qzMutex& mMutex;
};

std::uint64_t sizeOf(const qzSharedInfos& infos) { return infos.mHandler ? infos.mHandler->mCPUSize : 0; }

} // namespace

qzSoftwareRendererResourceRequestClient::qzSoftwareRendererResourceRequestClient(bool flag)
    : qzCoreResourceRequestInterface(flag) {}

qzSoftwareRendererResourceRequestClient::~qzSoftwareRendererResourceRequestClient() = default;

void qzSoftwareRendererResourceRequestClient::setMaxCPUMemory(std::int64_t bytes) {
  const Locked lock(mMutex);
  changeFlags.fetch_or(kBudgetBit);
  maxCPUMemory = bytes;
}

std::int64_t qzSoftwareRendererResourceRequestClient::getMaxMemory() const {
  const Locked lock(mMutex);
  return maxCPUMemory;
}

std::int64_t qzSoftwareRendererResourceRequestClient::getCurrentMemory() const {
  const Locked lock(mMutex);
  return currentMemory;
}

std::uint64_t qzSoftwareRendererResourceRequestClient::getMemory(const qzDynamicLoadingResource* resource) {
  return resource->getCPUSize();
}

std::uint64_t qzSoftwareRendererResourceRequestClient::getMemory(const qzDynamicLoadingResourceHandler* handler) {
  return handler->mCPUSize;
}

bool qzSoftwareRendererResourceRequestClient::isResident(const qzDynamicLoadingResource* resource) {
  return resource->isCPUResident();
}

bool qzSoftwareRendererResourceRequestClient::onObject(const qzSpatial* object) {
  return object != nullptr && object->IsDerived(qzGeometry::TYPE);
}

qzSpatial* qzSoftwareRendererResourceRequestClient::getScene(qzEngineInterface* engine) { return engine->getScene(); }

void qzSoftwareRendererResourceRequestClient::addMemory(qzSharedInfos& infos) {
  if (isResident(infos)) currentMemory += std::int64_t(sizeOf(infos));
}

void qzSoftwareRendererResourceRequestClient::clearResource(qzSharedInfos& infos, qzDynamicLoadingResource* resource) {
  if (isResident(infos)) {
    currentMemory -= std::int64_t(sizeOf(infos));
    infos.mFlags &= ~qzSharedInfos::sCPUResident;
  }
  if (resource != nullptr && resource->isCPUResident()) releaseNow(resource);
}

void qzSoftwareRendererResourceRequestClient::releaseNow(qzDynamicLoadingResource* resource) {
  // Without a request builder for the resource's kind there is nothing that
  // could free it; its data stays where it is.
  qzRequestInterfaceForDynamicResource* request = qzDynamicLoadingResource::CreateCPUDeleteRequest(resource, this);
  if (request == nullptr) return;
  request->finalizeDynamicResourceRequest(resource, false, false);
  delete request;
}

qzSharedInfos& qzSoftwareRendererResourceRequestClient::infosOf(ResourceEntry& entry) {
  if (!entry.mOwned) {
    // The entry owns its infos, and they own the handler: an entry that
    // leaves the map, or the client's end, destroys both.
    entry.mOwned = std::shared_ptr<qzSharedInfos>(new qzSharedInfos(), [](qzSharedInfos* infos) {
      delete infos->mHandler;
      delete infos;
    });
  }
  return *static_cast<qzSharedInfos*>(entry.mOwned.get());
}

bool qzSoftwareRendererResourceRequestClient::addDeleteRequest(const qzRequestInfo& info, tRequestList& requests) {
  qzSharedInfos& infos = *info.mInfos;
  const std::uint32_t needed = qzSharedInfos::sDeletable | qzSharedInfos::sCPUResident;
  if ((infos.mFlags & needed) != needed || infos.mHandler == nullptr) return false;
  qzRequestInterfaceForDynamicResource* request =
      qzDynamicLoadingResource::CreateCPUDeleteRequest(info.mResourceID, this, *infos.mHandler);
  if (request == nullptr) return false;
  infos.mFlags &= ~qzSharedInfos::sCPUResident;
  currentMemory -= std::int64_t(sizeOf(infos));
  request->editSchedulingPolicy().setPolicies(qzRequestInterface::EP_IMMEDIATE, qzRequestInterface::TP_WORKING_THREAD);
  requests.push_back(request);
  return true;
}

void qzSoftwareRendererResourceRequestClient::buildLoadRequest(const qzRequestInfo& info, tRequestList& requests) {
  qzSharedInfos& infos = *info.mInfos;
  if (infos.mHandler == nullptr) return;
  qzRequestInterfaceForDynamicResource* request =
      qzDynamicLoadingResource::CreateCPULoadRequest(info.mResourceID, this, *infos.mHandler);
  if (request == nullptr) return;
  request->editSchedulingPolicy().setPolicies(qzRequestInterface::EP_STANDARD, qzRequestInterface::TP_WORKING_THREAD);
  requests.push_back(request);
  currentMemory += std::int64_t(sizeOf(infos));
  infos.mFlags |= qzSharedInfos::sCPUResident;
}

// ------------------------------------------------------------------ main thread

void qzSoftwareRendererResourceRequestClient::registerRenderable(qzRenderableSpatial* renderable, std::uint64_t key) {
  if (mCurrentRenderable.get() != renderable) mCurrentRenderable = renderable;
  const auto [object, inserted] = mRenderables.try_emplace(key);
  if (inserted) object->second.mRenderable = renderable;

  std::vector<qzDynamicLoadingResource*> resources;
  renderable->getResources(resources);
  std::vector<std::uint64_t> previous = std::move(object->second.mResources);
  std::vector<std::uint64_t> keys;
  keys.reserve(resources.size());
  for (qzDynamicLoadingResource* resource : resources) {
    if (resource == nullptr) continue;
    const qzDynamicLoadingResource::DynamicResourceState state = resource->getResourceState();
    if (state != qzDynamicLoadingResource::DRS_UNDEFINED && state != qzDynamicLoadingResource::DRS_CONTROLLED)
      continue;
    const std::uint64_t id = resource->getResourceID();
    const std::uint32_t type = resource->getResourceType();
    // Keys keep the type in their six low bits.
    assert(type < 64);
    ResourceEntry& entry = mResources[id];
    entry.mUsers.insert(key);
    entry.mResource = resource;
    qzSharedInfos& infos = infosOf(entry);
    if (infos.mHandler == nullptr) {
      infos.mHandler = resource->createHandler();
      std::uint32_t flags = qzSharedInfos::sDeletable | ((type & 63u) << qzSharedInfos::sTypeShift);
      if (resource->isGPUResident()) flags |= qzSharedInfos::sGPUResident;
      if (resource->isCPUResident()) flags |= qzSharedInfos::sCPUResident;
      infos.mFlags = flags;
      // Data already in memory counts from the start.
      addMemory(infos);
    }
    const std::uint64_t resourceKey = (id << 6) | type;
    keys.push_back(resourceKey);
    const auto old = std::find(previous.begin(), previous.end(), resourceKey);
    if (old != previous.end()) previous.erase(old);
  }
  // What the renderable no longer names.
  dropResourceKeys(previous, key);
  mRenderables[key].mResources = std::move(keys);
}

void qzSoftwareRendererResourceRequestClient::dropResourceKeys(const std::vector<std::uint64_t>& keys,
                                                              std::uint64_t objectKey) {
  for (const std::uint64_t key : keys) {
    const std::uint64_t id = key >> 6;
    const auto entry = mResources.find(id);
    if (entry == mResources.end() || !removeDynamicResourceFromID(id, objectKey)) continue;
    clearResource(infosOf(entry->second), entry->second.mResource);
    // Erasing the entry destroys its infos and handler.
    mResources.erase(entry);
  }
}

void qzSoftwareRendererResourceRequestClient::sweep() {
  for (auto object = mRenderables.begin(); object != mRenderables.end();) {
    // A count of 1: only this map still holds the renderable.
    if (object->second.mRenderable && object->second.mRenderable->GetReferences() == 1) {
      const std::vector<std::uint64_t> keys = std::move(object->second.mResources);
      dropResourceKeys(keys, object->first);
      object = mRenderables.erase(object);
    } else {
      ++object;
    }
  }
}

bool qzSoftwareRendererResourceRequestClient::mainthread_retrieveData(qzEngineInterface* engine) {
  if (engine == nullptr) return false;
  if (qzScene* scene = engine->getScene()) changeFlags.fetch_or(scene->getDirtinessFlags());
  qzEngineStopwatch pass;
  pass.start();
  if (!mMutex.tryLock()) return false;
  // The scheduling thread has not consumed the last list yet.
  if (!mWork8.empty()) {
    mMutex.unlock();
    return false;
  }
  const bool clear = (changeFlags.load() & kClearBit) != 0;
  bool sweepNow = clear;
  if (clear && (getStatusFlags() & 0x1u) != 0) {
    for (qzVisibleSetProducer* producer : mProducers) producer->editVisibleSet().clear();
    changeFlags.fetch_and(~kClearBit);
  } else if ((changeFlags.load() & kRebuildBits) != 0 || mRenderables.empty()) {
    std::size_t total = 0;
    for (qzVisibleSetProducer* producer : mProducers) total += producer->editVisibleSet().size();
    mWork16.reserve(mProducers.size());
    mWork8.resize(total, 0);
    std::size_t next = 0;
    int budget = kMinRegistrations;
    bool stopped = false;
    for (qzVisibleSetProducer* producer : mProducers) {
      std::vector<qzRenderableSpatial*>& visible = producer->editVisibleSet();
      if (visible.empty()) continue;
      mWork16.emplace_back(visible.size(), producer->getResourceValidationMask());
      for (qzRenderableSpatial* renderable : visible) {
        if (budget <= 0 && pass.elapsedMs() >= kMaxPassMs) {
          stopped = true;
          break;
        }
        // A removed item leaves a null in its producer's set: key 0 names
        // no renderable and is skipped by the scheduling pass.
        const std::uint64_t key = renderable ? renderable->GetID() : 0;
        mWork8[next++] = key;
        if (renderable == nullptr || renderable->areResourcesUpToDate()) continue;
        renderable->setResourcesUpToDate(true);
        registerRenderable(renderable, key);
        --budget;
      }
      if (stopped) break;
    }
    mCurrentRenderable = nullptr;
    if (stopped) {
      // The change bits stay, so the next pass rebuilds again; what was
      // registered is up to date and does not count against its budget.
      mWork8.clear();
      mWork16.clear();
      clearBuildNeeded();
      mMutex.unlock();
      qzLogObject(DEBUG, "", qzLog::editPtr(), nullptr) << "Resource controller stopped : too long";
      return false;
    }
    changeFlags.store(0);
  }
  if (sweepNow) sweep();
  const bool ready = !mWork8.empty();
  if (ready)
    setBuildNeeded();
  else
    clearBuildNeeded();
  mMutex.unlock();
  return ready;
}

// ------------------------------------------------------------------ scheduling thread

void qzSoftwareRendererResourceRequestClient::schedulingthread_buildRequests(tRequestList& newRequests) {
  const Locked lock(mMutex);
  std::int64_t projected = currentMemory;

  // Pin every visible resource; a resource met twice counts once.
  std::size_t next = 0;
  for (const auto& [count, mask] : mWork16) {
    for (std::uint64_t c = 0; c < count && next < mWork8.size(); ++c) {
      const auto object = mRenderables.find(mWork8[next++]);
      if (object == mRenderables.end()) continue;
      for (const std::uint64_t key : object->second.mResources) {
        if ((std::uint32_t(mask) & std::uint32_t(key)) == 0) continue;
        const std::uint64_t id = key >> 6;
        const auto entry = mResources.find(id);
        if (entry == mResources.end()) continue;
        qzSharedInfos& infos = infosOf(entry->second);
        const std::uint32_t old = infos.mFlags;
        infos.mFlags &= ~qzSharedInfos::sDeletable;
        if (isResident(infos)) {
          keepList.push_back(&infos);
        } else {
          loadList.push_back({&infos, id});
          if (old & qzSharedInfos::sDeletable) projected += std::int64_t(sizeOf(infos));
        }
      }
    }
  }
  mWork16.clear();
  mWork8.clear();

  // Evict resident, unpinned resources in ascending id until it fits.
  if (projected > maxCPUMemory) {
    for (auto& [id, entry] : mResources) {
      qzSharedInfos& infos = infosOf(entry);
      if (!addDeleteRequest({&infos, id}, newRequests)) continue;
      projected -= std::int64_t(sizeOf(infos));
      if (projected <= maxCPUMemory) break;
    }
  }

  // Load what fits; a resource too large is skipped, smaller ones after it
  // may still be loaded.
  for (const qzRequestInfo& info : loadList)
    if (!isResident(*info.mInfos) && std::int64_t(sizeOf(*info.mInfos)) + currentMemory <= maxCPUMemory)
      buildLoadRequest(info, newRequests);

  for (const qzRequestInfo& info : loadList) info.mInfos->mFlags |= qzSharedInfos::sDeletable;
  for (qzSharedInfos* infos : keepList) infos->mFlags |= qzSharedInfos::sDeletable;
  loadList.clear();
  keepList.clear();
}

void qzSoftwareRendererResourceRequestClient::schedulingthread_pickRequests(tRequestList& toFinalize,
                                                                           tFinalizeList& finalizeList,
                                                                           tFinalizeList& deferredList) {
  for (tFinalizeList* list : {&finalizeList, &deferredList})
    for (auto request = list->begin(); request != list->end(); ++request)
      if ((*request)->getEmitter() == this) {
        toFinalize.push_back(*request);
        list->erase(request);
        return;
      }
}

bool qzSoftwareRendererResourceRequestClient::checkMemory() {
  std::int64_t sum = 0, counted = 0, budget = 0;
  bool notDeletable = false, sizeMismatch = false, residencyMismatch = false;
  {
    const Locked lock(mMutex);
    for (auto& [id, entry] : mResources) {
      qzSharedInfos& infos = infosOf(entry);
      const std::uint64_t size = entry.mResource ? entry.mResource->getCPUSize() : 0;
      const bool resident = entry.mResource != nullptr && entry.mResource->isCPUResident();
      if (resident) sum += std::int64_t(size);
      if ((infos.mFlags & qzSharedInfos::sDeletable) == 0) notDeletable = true;
      if (size != sizeOf(infos)) sizeMismatch = true;
      if (resident != isResident(infos)) residencyMismatch = true;
    }
    counted = currentMemory;
    budget = maxCPUMemory;
  }
  if (sizeMismatch) std::cout << "One handler has its size mismatch with its resource" << std::endl;
  if (residencyMismatch) std::cout << "One handler resident state mismatch with its resource" << std::endl;
  if (notDeletable) std::cout << "One handler is not deletable" << std::endl;
  const bool inaccurate = sum != counted;
  if (inaccurate) std::cout << "Memory calculation is innacurate" << std::endl;
  std::cout << "Memory :" << sum / 1048576 << " / " << (std::uint64_t(budget) >> 20) << std::endl;
  return !(sizeMismatch || residencyMismatch || notDeletable || inaccurate);
}

} // namespace qz
