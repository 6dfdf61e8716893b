// The implementable object's members, instantiated here once for each kind
// of query object so that every library that derives an implementation uses
// this library's one copy.

#include <TaskCore/ImplementableObject.h>

#include <TaskCore/ConfContextImplementation.h>
#include <TaskCore/FilterImplementation.h>
#include <TaskCore/FilterSolverImplementation.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>
#include <TaskCore/VisibilityContextImplementation.h>

#include <algorithm>
#include <cassert>

namespace kv::client {

template <class I>
ImplementableObject<I>::ImplementationInterface::ImplementationInterface(ImplementableObject* owner)
    : mImplementableObject(owner) {}

template <class I>
ImplementableObject<I>::ImplementationInterface::ImplementationInterface(
    const ImplementationInterface& other)
    : mImplementableObject(other.mImplementableObject), mRequestId(other.mRequestId) {}

template <class I>
ImplementableObject<I>::ImplementationInterface::~ImplementationInterface() = default;

template <class I>
void ImplementableObject<I>::ImplementationInterface::notifyImplementationDone() {
  const std::uint64_t requestId = mRequestId;
  mRequestId = 0;
  if (mImplementableObject)
    mImplementableObject->onImplementationDone(static_cast<I*>(this), requestId);
}

template <class I> ImplementableObject<I>::ImplementableObject() = default;

template <class I> ImplementableObject<I>::~ImplementableObject() {
  for (I* implementation : mImplementations) delete implementation;
}

template <class I>
void ImplementableObject<I>::setImplementations(const std::vector<I*>& implementations) {
  assert(std::find(implementations.begin(), implementations.end(), nullptr) ==
         implementations.end());
  const std::vector<I*> former = std::move(mImplementations);
  mImplementations = implementations;
  for (I* implementation : former) {
    if (std::find(mImplementations.begin(), mImplementations.end(), implementation) !=
        mImplementations.end())
      continue;
    // A replaced implementation never answers: the current request waits
    // only for the others.
    std::erase(mPendingImplementations, implementation);
    delete implementation;
  }
  finishIfAllDone(mCurrentRequestId);
}

template <class I> void ImplementableObject<I>::startImplementationsUpdate() {
  if (mCurrentRequestId != 0) cancelImplementationsUpdate();
  const std::uint64_t requestId = mNextRequestId;
  mCurrentRequestId = requestId;
  mNextRequestId = mNextRequestId == ~std::uint64_t(0) ? 1 : mNextRequestId + 1;
  mPendingImplementations = mImplementations;
  if (mImplementations.empty()) {
    mCurrentRequestId = 0;
    onAllImplementationsDone();
    return;
  }
  // A copy: the owner may replace its implementations from a completion.
  const std::vector<I*> implementations = mImplementations;
  for (I* implementation : implementations) {
    // A synchronous completion may already have started the next request.
    if (mCurrentRequestId != requestId) return;
    ImplementationInterface* base = implementation;
    if (base->mRequestId != 0) base->onCancelImpl();
    base->mRequestId = requestId;
    base->onStartImpl();
  }
}

template <class I> void ImplementableObject<I>::cancelImplementationsUpdate() {
  const std::uint64_t requestId = mCurrentRequestId;
  if (requestId == 0) return;
  // Ended before the implementations hear of it: one that still reports
  // while it cancels is not taken for a completion.
  mCurrentRequestId = 0;
  mPendingImplementations.clear();
  for (I* implementation : mImplementations) {
    ImplementationInterface* base = implementation;
    if (base->mRequestId != requestId) continue;
    base->onCancelImpl();
    base->mRequestId = 0;
  }
}

template <class I>
void ImplementableObject<I>::appendImplementationDebugStrings(std::string& text) const {
  for (const I* implementation : mImplementations)
    text += " " + implementation->getImplementationDebugString();
}

template <class I>
void ImplementableObject<I>::onImplementationDone(I* implementation, std::uint64_t requestId) {
  if (requestId == 0 || requestId != mCurrentRequestId) return;
  const auto pending =
      std::find(mPendingImplementations.begin(), mPendingImplementations.end(), implementation);
  if (pending == mPendingImplementations.end()) return;
  mPendingImplementations.erase(pending);
  onImplementationDone(implementation);
  finishIfAllDone(requestId);
}

template <class I> void ImplementableObject<I>::finishIfAllDone(std::uint64_t requestId) {
  if (requestId == 0 || requestId != mCurrentRequestId || !mPendingImplementations.empty()) return;
  mCurrentRequestId = 0;
  // Last: the owner may start a new request from here.
  onAllImplementationsDone();
}

template class ImplementableObject<FilterImplementation>;
template class ImplementableObject<FilterSolverImplementation>;
template class ImplementableObject<ConfContextImplementation>;
template class ImplementableObject<VisibilityContextImplementation>;
template class ImplementableObject<UseCaseSolverImplementationInterface>;

} // namespace kv::client
