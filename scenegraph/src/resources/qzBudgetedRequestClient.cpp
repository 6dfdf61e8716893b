#include <qzSceneGraph/qzBudgetedRequestClient.h>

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
#include <iostream>
#include <limits>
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
// A key is the resource id shifted left by 6 over the 6-bit type code: ids
// that lose bits in the shift would alias another resource's key.
constexpr int kKeyShift = 6;
constexpr std::uint64_t kMaxResourceId = (std::uint64_t(1) << (64 - kKeyShift)) - 1;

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

/// A handler size as a signed count; sizes past the signed range are
/// beyond any budget anyway.
std::int64_t asSigned(std::uint64_t size) {
  return size > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                          : std::int64_t(size);
}

/// Whether current + size stays within max, without overflowing.
bool fits(std::int64_t current, std::int64_t size, std::int64_t max) {
  return size <= max && current <= max - size;
}

} // namespace

qzBudgetedRequestClient::qzBudgetedRequestClient(bool flag, Side side)
    : qzCoreResourceRequestInterface(flag), mSide(side) {}

qzBudgetedRequestClient::~qzBudgetedRequestClient() = default;

void qzBudgetedRequestClient::setMaxMemory(std::int64_t bytes) {
  const Locked lock(mMutex);
  mChangeFlags.fetch_or(kBudgetBit);
  mMaxMemory = bytes;
}

std::int64_t qzBudgetedRequestClient::getMaxMemory() const {
  const Locked lock(mMutex);
  return mMaxMemory;
}

std::int64_t qzBudgetedRequestClient::getCurrentMemory() const {
  const Locked lock(mMutex);
  return mCurrentMemory;
}

bool qzBudgetedRequestClient::onObject(const qzSpatial* object) {
  return object != nullptr && object->IsDerived(qzGeometry::TYPE);
}

qzSpatial* qzBudgetedRequestClient::getScene(qzEngineInterface* engine) { return engine->getScene(); }

std::uint64_t qzBudgetedRequestClient::sizeOf(const qzSharedInfos& infos) const {
  if (infos.mHandler == nullptr) return 0;
  return mSide == Side::CPU ? infos.mHandler->mCPUSize : infos.mHandler->mGPUSize;
}

bool qzBudgetedRequestClient::isResidentHere(const qzDynamicLoadingResource& resource) const {
  return mSide == Side::CPU ? resource.isCPUResident() : resource.isGPUResident();
}

std::uint64_t qzBudgetedRequestClient::sizeHere(const qzDynamicLoadingResource& resource) const {
  return mSide == Side::CPU ? resource.getCPUSize() : resource.getGPUSize();
}

void qzBudgetedRequestClient::addMemory(qzSharedInfos& infos) {
  if (isCounted(infos)) mCurrentMemory += asSigned(sizeOf(infos));
}

void qzBudgetedRequestClient::clearResource(qzSharedInfos& infos, qzDynamicLoadingResource* resource) {
  if (isCounted(infos)) {
    mCurrentMemory -= asSigned(sizeOf(infos));
    infos.mFlags &= ~countedBit();
  }
  if (resource != nullptr && isResidentHere(*resource)) releaseNow(resource);
}

void qzBudgetedRequestClient::releaseNow(qzDynamicLoadingResource* resource) {
  // Without a request builder for the resource's kind there is nothing that
  // could free it; its data stays where it is.
  qzRequestInterfaceForDynamicResource* request =
      mSide == Side::CPU ? qzDynamicLoadingResource::CreateCPUDeleteRequest(resource, this)
                         : qzDynamicLoadingResource::CreateGPUDeleteRequest(resource, this);
  if (request == nullptr) return;
  request->finalizeDynamicResourceRequest(resource, false, false);
  delete request;
}

qzSharedInfos& qzBudgetedRequestClient::infosOf(ResourceEntry& entry) {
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

qzSharedInfos* qzBudgetedRequestClient::findInfos(std::uint64_t id) {
  const auto entry = mResources.find(id);
  return entry == mResources.end() ? nullptr : &infosOf(entry->second);
}

bool qzBudgetedRequestClient::addDeleteRequest(const qzRequestInfo& info, tRequestList& requests) {
  qzSharedInfos& infos = *info.mInfos;
  const std::uint32_t needed = qzSharedInfos::sDeletable | countedBit();
  if ((infos.mFlags & needed) != needed || infos.mHandler == nullptr) return false;
  qzRequestInterfaceForDynamicResource* request =
      mSide == Side::CPU ? qzDynamicLoadingResource::CreateCPUDeleteRequest(info.mResourceID, this, *infos.mHandler)
                         : qzDynamicLoadingResource::CreateGPUDeleteRequest(info.mResourceID, this, *infos.mHandler);
  if (request == nullptr) return false;
  infos.mFlags &= ~countedBit();
  mCurrentMemory -= asSigned(sizeOf(infos));
  request->editSchedulingPolicy().setPolicies(qzRequestInterface::EP_IMMEDIATE, qzRequestInterface::TP_WORKING_THREAD);
  requests.push_back(request);
  return true;
}

void qzBudgetedRequestClient::buildLoadRequest(const qzRequestInfo& info, tRequestList& requests) {
  qzSharedInfos& infos = *info.mInfos;
  if (infos.mHandler == nullptr) return;
  qzRequestInterfaceForDynamicResource* request =
      mSide == Side::CPU ? qzDynamicLoadingResource::CreateCPULoadRequest(info.mResourceID, this, *infos.mHandler)
                         : qzDynamicLoadingResource::CreateGPULoadRequest(info.mResourceID, this, *infos.mHandler);
  if (request == nullptr) return;
  request->editSchedulingPolicy().setPolicies(qzRequestInterface::EP_STANDARD, qzRequestInterface::TP_WORKING_THREAD);
  requests.push_back(request);
  mCurrentMemory += asSigned(sizeOf(infos));
  infos.mFlags |= countedBit();
}

// ------------------------------------------------------------------ main thread

void qzBudgetedRequestClient::registerRenderable(qzRenderableSpatial* renderable, std::uint64_t key) {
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
    // What cannot be keyed (or has no handler to build requests from) is
    // left to its owner rather than aliased with another resource.
    if (id > kMaxResourceId || type == 0 || type >= (1u << kKeyShift)) continue;
    ResourceEntry& entry = mResources[id];
    qzSharedInfos& infos = infosOf(entry);
    if (infos.mHandler == nullptr) {
      infos.mHandler = resource->createHandler();
      if (infos.mHandler == nullptr) {
        if (entry.mUsers.empty()) mResources.erase(id);
        continue;
      }
      std::uint32_t flags = qzSharedInfos::sDeletable | (type << qzSharedInfos::sTypeShift);
      if (resource->isGPUResident()) flags |= qzSharedInfos::sGPUResident;
      if (resource->isCPUResident()) flags |= qzSharedInfos::sCPUResident;
      infos.mFlags = flags;
      // Data already resident counts from the start.
      addMemory(infos);
    }
    entry.mUsers.insert(key);
    entry.mResource = resource;
    const std::uint64_t resourceKey = (id << kKeyShift) | type;
    keys.push_back(resourceKey);
    const auto old = std::find(previous.begin(), previous.end(), resourceKey);
    if (old != previous.end()) previous.erase(old);
  }
  // What the renderable no longer names.
  dropResourceKeys(previous, key);
  mRenderables[key].mResources = std::move(keys);
}

void qzBudgetedRequestClient::dropResourceKeys(const std::vector<std::uint64_t>& keys, std::uint64_t objectKey) {
  for (const std::uint64_t key : keys) {
    const std::uint64_t id = key >> kKeyShift;
    const auto entry = mResources.find(id);
    if (entry == mResources.end() || !removeDynamicResourceFromID(id, objectKey)) continue;
    clearResource(infosOf(entry->second), entry->second.mResource);
    // Erasing the entry destroys its infos and handler.
    mResources.erase(entry);
  }
}

void qzBudgetedRequestClient::sweep() {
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

bool qzBudgetedRequestClient::mainthread_retrieveData(qzEngineInterface* engine) {
  if (engine == nullptr) return false;
  if (qzScene* scene = engine->getScene()) mChangeFlags.fetch_or(scene->getDirtinessFlags());
  qzEngineStopwatch pass;
  pass.start();
  if (!mMutex.tryLock()) return false;
  // The scheduling thread has not consumed the last list yet.
  if (!mWork8.empty()) {
    mMutex.unlock();
    return false;
  }
  const bool clear = (mChangeFlags.load() & kClearBit) != 0;
  bool sweepNow = clear;
  if (clear && (getStatusFlags() & 0x1u) != 0) {
    for (qzVisibleSetProducer* producer : mProducers) producer->editVisibleSet().clear();
    mChangeFlags.fetch_and(~kClearBit);
  } else if ((mChangeFlags.load() & kRebuildBits) != 0 || mRenderables.empty()) {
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
    mChangeFlags.store(0);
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

void qzBudgetedRequestClient::schedulingthread_buildRequests(tRequestList& newRequests) {
  const Locked lock(mMutex);
  std::int64_t projected = mCurrentMemory;

  // Pin every visible resource; a resource met twice counts once.
  std::size_t next = 0;
  for (const auto& [count, mask] : mWork16) {
    for (std::uint64_t c = 0; c < count && next < mWork8.size(); ++c) {
      const auto object = mRenderables.find(mWork8[next++]);
      if (object == mRenderables.end()) continue;
      for (const std::uint64_t key : object->second.mResources) {
        if ((std::uint32_t(mask) & std::uint32_t(key)) == 0) continue;
        const std::uint64_t id = key >> kKeyShift;
        const auto entry = mResources.find(id);
        if (entry == mResources.end()) continue;
        qzSharedInfos& infos = infosOf(entry->second);
        const std::uint32_t old = infos.mFlags;
        infos.mFlags &= ~qzSharedInfos::sDeletable;
        if (isCounted(infos)) {
          mKeepList.push_back(&infos);
        } else {
          mLoadList.push_back({&infos, id});
          const std::int64_t size = asSigned(sizeOf(infos));
          if (old & qzSharedInfos::sDeletable)
            projected = projected > std::numeric_limits<std::int64_t>::max() - size
                            ? std::numeric_limits<std::int64_t>::max()
                            : projected + size;
        }
      }
    }
  }
  mWork16.clear();
  mWork8.clear();

  // Evict counted, unpinned resources in ascending id until it fits.
  if (projected > mMaxMemory) {
    for (auto& [id, entry] : mResources) {
      qzSharedInfos& infos = infosOf(entry);
      if (!addDeleteRequest({&infos, id}, newRequests)) continue;
      projected -= asSigned(sizeOf(infos));
      if (projected <= mMaxMemory) break;
    }
  }

  // Load what fits; a resource too large is skipped, smaller ones after it
  // may still be loaded.
  for (const qzRequestInfo& info : mLoadList)
    if (!isCounted(*info.mInfos) && fits(mCurrentMemory, asSigned(sizeOf(*info.mInfos)), mMaxMemory))
      buildLoadRequest(info, newRequests);

  for (const qzRequestInfo& info : mLoadList) info.mInfos->mFlags |= qzSharedInfos::sDeletable;
  for (qzSharedInfos* infos : mKeepList) infos->mFlags |= qzSharedInfos::sDeletable;
  mLoadList.clear();
  mKeepList.clear();
}

void qzBudgetedRequestClient::schedulingthread_pickRequests(tRequestList& toFinalize, tFinalizeList& finalizeList,
                                                            tFinalizeList& deferredList) {
  for (tFinalizeList* list : {&finalizeList, &deferredList})
    for (auto request = list->begin(); request != list->end(); ++request)
      if ((*request)->getEmitter() == this) {
        toFinalize.push_back(*request);
        list->erase(request);
        return;
      }
}

bool qzBudgetedRequestClient::checkMemory() {
  std::int64_t sum = 0, counted = 0, budget = 0;
  bool notDeletable = false, sizeMismatch = false, residencyMismatch = false;
  {
    const Locked lock(mMutex);
    for (auto& [id, entry] : mResources) {
      qzSharedInfos& infos = infosOf(entry);
      const std::uint64_t size = entry.mResource ? sizeHere(*entry.mResource) : 0;
      const bool resident = entry.mResource != nullptr && isResidentHere(*entry.mResource);
      if (resident) sum += asSigned(size);
      if ((infos.mFlags & qzSharedInfos::sDeletable) == 0) notDeletable = true;
      if (size != sizeOf(infos)) sizeMismatch = true;
      if (resident != isCounted(infos)) residencyMismatch = true;
    }
    counted = mCurrentMemory;
    budget = mMaxMemory;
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
