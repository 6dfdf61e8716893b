/*
 * Connects one client-side filter solver to the shared FilterManager, which is told of the
 * solver's creation, start, cancellation and deletion. The outcome comes back through
 * setSolverResult, which parks it in members and signals completion; getAndClearSolverResult then
 * hands it out and leaves the members empty. appendReferencedObjects answers which live adapter
 * objects the solve depends on, by walking the filter tree and the two contexts.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>

#include "ImplementationLookup.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/VisibilityContext.h>


namespace kv::kvimpl {

FilterSolverImplementationKevrane::FilterSolverImplementationKevrane(
    kv::client::ImplementableObject<kv::client::FilterSolverImplementation>* owner)
    : kv::client::FilterSolverImplementation(owner) {
  FilterManager::Edit()->onSolverCreated(this);
}

FilterSolverImplementationKevrane::~FilterSolverImplementationKevrane() {
  // The manager is looked up again and tested, so a solver destroyed when there is no manager any
  // more simply skips the notification.
  if (FilterManager* manager = FilterManager::Edit()) manager->onSolverDeleted(this);
}

std::string FilterSolverImplementationKevrane::getImplementationDebugString() const {
  return getServerSideIdDebugString();
}

void FilterSolverImplementationKevrane::getAndClearSolverResult(kv::tGIIDVector& geometryInstances,
                                                                kv::tPIIDVector& partInstances,
                                                                std::uint32_t& partInstanceCount,
                                                                std::uint64_t& triangleCount, QString& error) {
  // Swapping avoids copying large id vectors. Whatever the caller's vectors held lands in the
  // members and is released by the clearing calls below.
  geometryInstances.swapAll(mGeometryInstances);
  partInstances.swapAll(mPartInstances);
  partInstanceCount = mPartInstanceCount;
  triangleCount = mTriangleCount;
  error = QString::fromUtf8(mErrorMessage.data(), int(mErrorMessage.size()));
  mGeometryInstances.clearAllAndReleaseMemory();
  mPartInstances.clearAllAndReleaseMemory();
  mPartInstanceCount = 0;
  mTriangleCount = 0;
  mErrorMessage.clear();
}

void FilterSolverImplementationKevrane::appendReferencedObjects(tReferencedObjectCstVector& out,
                                                                const tLiveSet& live) const {
  const kv::client::FilterSolver* solver = getSolver();
  if (!solver) return;
  // An explicit stack: a stored tree may be deep. The manager's
  // all-instances filter stands in for the complement of an inverted set.
  std::vector<const kv::client::Filter*> stack;
  // Without a root filter the walk still covers the all-instances filter and both contexts.
  if (solver->getRootFilter()) stack.push_back(solver->getRootFilter());
  if (const FilterManager* manager = FilterManager::Get())
    if (const kv::client::Filter* all = manager->getAllPartInstancesFilter()) stack.push_back(all);
  // The last filter pushed is visited first: for a root set holding A and B the order is the
  // all-instances filter, the root, B, then A.
  while (!stack.empty()) {
    const kv::client::Filter* filter = stack.back();
    stack.pop_back();
    for (kv::client::FilterImplementation* implementation : filter->getImplementations())
      if (auto* adapter = dynamic_cast<FilterImplementationKevrane*>(implementation))
        addReferencedObjectRecursive(out, adapter, live);
    if (auto* set = dynamic_cast<const kv::client::FilterSet*>(filter))
      for (const kv::client::Filter* child : set->getFilters()) stack.push_back(child);
  }
  addReferencedObjectRecursive(
      out, FirstImplementationOf<ConfContextImplementationKevrane>(solver->getConfContext()), live);
  addReferencedObjectRecursive(
      out, FirstImplementationOf<VisibilityContextImplementationKevrane>(solver->getVisibilityContext()), live);
}

void FilterSolverImplementationKevrane::onStartImpl() {
  kv::client::FilterSolver* solver = getSolver();
  // The context is prepared before the manager hears of the solve, so the request is never made
  // against an unprepared one.
  if (solver && solver->editVisibilityContext()) solver->editVisibilityContext()->prepareForFiltering();
  FilterManager::Edit()->onSolverSolve(this, solver && solver->shouldRetrievePIID());
}

void FilterSolverImplementationKevrane::onCancelImpl() { FilterManager::Edit()->onSolverCancel(this); }

void FilterSolverImplementationKevrane::setSolverResult(kv::tGIIDVector& geometryInstances,
                                                        kv::tPIIDVector& partInstances,
                                                        std::uint32_t partInstanceCount,
                                                        std::uint64_t triangleCount, std::string& error) {
  // The arguments are swapped, not copied, so the caller gets back what the members held before
  // and must not read its vectors or error text as the result.
  mGeometryInstances.swapAll(geometryInstances);
  mPartInstances.swapAll(partInstances);
  mPartInstanceCount = partInstanceCount;
  mTriangleCount = triangleCount;
  mErrorMessage.swap(error);
  // Must stay last: whoever is notified may fetch the result at once, and by then all five members
  // have to be set.
  notifyImplementationDone();
}

} // namespace kv::kvimpl
