/*
 * Orders requests by priority and keeps the named data that each worker context owns. A request
 * compares by level, then value, then ID, and the context deletes whatever data it still holds
 * when it is cleared or destroyed.
 */
#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSceneGraph/qzRC_WorkingThreadContext.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>

#include <cfloat>
#include <climits>
#include <functional>

namespace qz {

void qzRequestInterface::RequestPriority::clearPriority(PredefinedPriorities predefined) {
  switch (predefined) {
  case PP_LOWEST:
    // The lowest float is -FLT_MAX; FLT_MIN would be a tiny positive number and rank above the
    // default 0.
    mValue = -FLT_MAX;
    mLevel = INT_MIN;
    break;
  case PP_HIGHEST:
    mValue = FLT_MAX;
    mLevel = INT_MAX;
    break;
  default:
    mValue = 0.0f;
    mLevel = 0;
    break;
  }
}

bool qzRequestInterface::RequestPriority::isPriority(PredefinedPriorities predefined) const {
  return *this == RequestPriority(predefined);
}

qzRequestInterface::qzRequestInterface(qzResourceRequestClientInterface* emitter, const SchedulingPolicy& policy)
    : mEmitter(emitter), mPolicy(policy) {}

qzRequestInterface::~qzRequestInterface() = default;

void qzRequestInterface::onFinished(bool) {}

bool qzRequestInterface::isHigherPriorityThan(const qzRequestInterface& other) const {
  // The level outweighs the value: level 2 with value 0 goes before level 1 with value 100. On a
  // full tie the smaller ID wins.
  if (mPriority.mLevel != other.mPriority.mLevel) return mPriority.mLevel > other.mPriority.mLevel;
  if (mPriority.mValue != other.mPriority.mValue) return mPriority.mValue > other.mPriority.mValue;
  if (mID != other.mID) return mID < other.mID;
  // std::greater gives a total order on pointers of unrelated objects.
  return std::greater<const qzRequestInterface*>()(this, &other);
}

qzResourceRequestClientInterface::~qzResourceRequestClientInterface() = default;

qzRC_WorkingThreadContext::ThreadData::~ThreadData() = default;

qzRC_WorkingThreadContext::~qzRC_WorkingThreadContext() { clear(); }

qzRC_WorkingThreadContext::ThreadData* qzRC_WorkingThreadContext::getThreadData(const std::string& name) const {
  const auto entry = mData.find(name);
  return entry == mData.end() ? nullptr : entry->second;
}

bool qzRC_WorkingThreadContext::setThreadData(const std::string& name, ThreadData* data) {
  // emplace keeps an existing entry: for a taken name this returns false and the caller still owns
  // data.
  return mData.emplace(name, data).second;
}

qzRC_WorkingThreadContext::ThreadData* qzRC_WorkingThreadContext::removeThreadData(const std::string& name) {
  const auto entry = mData.find(name);
  if (entry == mData.end()) return nullptr;
  // Ownership passes back to the caller, so clear will no longer delete this object.
  ThreadData* data = entry->second;
  mData.erase(entry);
  return data;
}

void qzRC_WorkingThreadContext::clear() {
  for (auto& entry : mData) delete entry.second;
  mData.clear();
}

} // namespace qz
