/*
 * Owns one tree of filters and gathers the geometry and part instance ids that the attached
 * implementations find for it. A change in the tree arrives as the root's filterChanged, goes out
 * as solverChanged and marks the document modified; an update is requested by updateSolver or when
 * a context changes. Each request collects its answers in mWorkingResults, and
 * onAllImplementationsDone then moves them into mResults, which keeps the previous results until
 * that point.
 */
#include <TaskCore/FilterSolver.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/VisibilityContext.h>

#include "QueryLog.h"

#include <cassert>

namespace kv::client {

void FilterSolver::Results::reset() {
  mError.clear();
  mGIIDs.clearAll();
  mPIIDs.clearAll();
  mTrianglesCount = 0;
  mPIIDsCount = 0;
  mPIIDsAvailable = false;
}

FilterSolver::FilterSolver(QObject* parent) : AsyncDocument(false, parent) {
  connect(this, &FilterSolver::solverChanged, this, &AsyncDocument::setAsyncDocumentModified);
}

FilterSolver::~FilterSolver() {
  // The back pointer is cleared first because the root's destructor calls forgetDestroyedRoot on
  // its solver, which would emit solverChanged from a solver being destroyed.
  if (mRootFilter) {
    mRootFilter->mSolver = nullptr;
    delete mRootFilter;
  }
}

// A null id is replaced by a fresh one. An attribute values set comes with two members, a values
// filter and an inverted has-field filter for objects without the attribute, both with the Union
// operator; FilterSet::setFilterData later finds them by type and switches the second by the NA
// state. The caller owns the result until a set or solver takes it.
Filter* FilterSolver::CreateFilter(Filter::FilterType type, const Filter::FilterId& id,
                                   bool isLayer) {
  (void)isLayer;
  Filter::FilterId filterId = id;
  if (filterId.isNull()) filterId.createNewId();
  if (type.mType != Filter::SetFilter) return new Filter(filterId, type);

  auto* set = new FilterSet(filterId, type.mSetType);
  if (type.mSetType == Filter::AttributeValuesSet) {
    Filter::FilterId valuesId;
    valuesId.createNewId();
    auto* values = new Filter(valuesId, Filter::FilterType{Filter::AttributeValuesFilter});
    values->setFilterOperator(Filter::Union);
    set->insertFilters(0, values, false);

    Filter::FilterId noValueId;
    noValueId.createNewId();
    auto* noValue = new Filter(noValueId, Filter::FilterType{Filter::HasFieldFilter});
    noValue->setFilterOperator(Filter::Union);
    noValue->setInverted(true);
    noValue->setFilterActive(true);
    set->insertFilters(1, noValue, false);
  }
  return set;
}

// Takes ownership of the root and deletes the one before, so a new root must belong to no solver
// and no parent set.
void FilterSolver::setRootFiler(FilterSet* root) {
  if (root != mRootFilter) {
    assert(!root || (!root->mSolver && !root->mParentSet));
    if (mRootFilter) {
      // Both links are cut before the delete: otherwise the dying root would call back into
      // forgetDestroyedRoot, and solverChanged would go out before the new root is in place.
      disconnect(mRootFilter, &Filter::filterChanged, this, &FilterSolver::solverChanged);
      mRootFilter->mSolver = nullptr;
      delete mRootFilter;
    }
    mRootFilter = root;
    if (mRootFilter) {
      mRootFilter->mSolver = this;
      connect(mRootFilter, &Filter::filterChanged, this, &FilterSolver::solverChanged);
    }
  }
  emit solverChanged();
}

void FilterSolver::forgetDestroyedRoot(FilterSet* root) {
  // Reached when the root is deleted from outside; the pointer is dropped without a delete, since
  // the root's destructor is already running.
  if (root != mRootFilter) return;
  mRootFilter = nullptr;
  emit solverChanged();
}

void FilterSolver::setVisualContext(ConfContext* confContext,
                                    VisibilityContext* visibilityContext) {
  if (confContext == mConfContext && visibilityContext == mVisibilityContext) return;
  // Cutting every connection includes destroyed, so the later end of an old context cannot clear
  // the pointer to its successor.
  if (mVisibilityContext) disconnect(mVisibilityContext, nullptr, this, nullptr);
  if (mConfContext) disconnect(mConfContext, nullptr, this, nullptr);
  if (visibilityContext) {
    mVisibilityContext = visibilityContext;
    mConfContext = visibilityContext->editConfContext();
  } else if (confContext) {
    mConfContext = confContext;
    mVisibilityContext = nullptr;
  }
  if (mVisibilityContext) {
    connect(mVisibilityContext, &QObject::destroyed, this,
            &FilterSolver::onVisibilityContextDestroyed);
    connect(mVisibilityContext, &VisibilityContext::invalidated, this,
            &FilterSolver::onVisibilityContextChanged);
    connect(mVisibilityContext, &VisibilityContext::visibilityDone, this,
            &FilterSolver::onVisibilityContextChanged);
  }
  if (mConfContext) {
    connect(mConfContext, &QObject::destroyed, this, &FilterSolver::onConfContextDestroyed);
    connect(mConfContext, &ConfContext::confChanged, this, &FilterSolver::onConfContextChanged);
  }
  setAsyncDocumentModified();
}

void FilterSolver::updateSolver(bool retrievePartInstances) {
  if (!mConfContext && !mVisibilityContext) return;
  mRetrievePIID = retrievePartInstances;
  bool filterStarted = false;
  if (mRootFilter) mRootFilter->updateFilter(&filterStarted);
  bool solverStarted = false;
  updateAsyncDocument(false, &solverStarted);
  if (filterStarted && !solverStarted) LogQueryCritical(" Solver not update after Filter update");
  // The flag holds only during this call, so an implementation has to read it while its update is
  // being started.
  mRetrievePIID = false;
}

void FilterSolver::cancelUpdateSolver() {
  cancelAsyncDocumentUpdate();
  if (mRootFilter) mRootFilter->cancelFilterUpdate();
}

std::string FilterSolver::getDebugIdString() const {
  std::string text = "FilterSolver";
  appendImplementationDebugStrings(text);
  return text;
}

void FilterSolver::onConfContextChanged() {
  if (mRootFilter) mRootFilter->onConfChanged();
  updateAsyncDocument(true);
}

void FilterSolver::onConfContextDestroyed(QObject*) { mConfContext = nullptr; }

void FilterSolver::onVisibilityContextChanged() { updateAsyncDocument(true); }

void FilterSolver::onVisibilityContextDestroyed(QObject*) { mVisibilityContext = nullptr; }

void FilterSolver::startRequest_impl() {
  mWorkingResults.reset();
  startImplementationsUpdate();
}

void FilterSolver::cancelRequest_impl() { cancelImplementationsUpdate(); }

void FilterSolver::onImplementationDone(FilterSolverImplementation* implementation) {
  tGIIDVector geometryInstances;
  tPIIDVector partInstances;
  std::uint32_t partInstanceCount = 0;
  std::uint64_t triangleCount = 0;
  QString error;
  implementation->getAndClearSolverResult(geometryInstances, partInstances, partInstanceCount,
                                          triangleCount, error);
  if (!error.isEmpty()) {
    if (!mWorkingResults.mError.isEmpty()) mWorkingResults.mError += QLatin1Char(',');
    mWorkingResults.mError += error;
  }
  // A request with an error delivers no ids, whichever implementation failed.
  if (!mWorkingResults.mError.isEmpty()) {
    mWorkingResults.mGIIDs.clearAllAndReleaseMemory();
    mWorkingResults.mPIIDs.clearAllAndReleaseMemory();
    mWorkingResults.mPIIDsCount = 0;
    mWorkingResults.mTrianglesCount = 0;
    // mError stays set until the next request resets it, so a later implementation that succeeds
    // ends here too and its ids are dropped.
    return;
  }
  // The ids merge as ascending sets, the storage being swapped over where a working list is still
  // empty, while the counts are plain sums: 10 and then 5 part instances make 15.
  mWorkingResults.mGIIDs.insertOptimized(geometryInstances);
  mWorkingResults.mPIIDs.insertOptimized(partInstances);
  mWorkingResults.mPIIDsCount += partInstanceCount;
  mWorkingResults.mTrianglesCount += triangleCount;
}

void FilterSolver::onAllImplementationsDone() {
  mResults.mError = mWorkingResults.mError;
  // The swap leaves the previous ids in the working lists, where they are freed just below without
  // being copied.
  mResults.mGIIDs.swapAll(mWorkingResults.mGIIDs);
  mResults.mPIIDs.swapAll(mWorkingResults.mPIIDs);
  mResults.mPIIDsAvailable = mWorkingResults.mPIIDsAvailable;
  mResults.mPIIDsCount = mWorkingResults.mPIIDsCount;
  mResults.mTrianglesCount = mWorkingResults.mTrianglesCount;
  mWorkingResults.mGIIDs.clearAllAndReleaseMemory();
  mWorkingResults.mPIIDs.clearAllAndReleaseMemory();
  if (!mResults.mError.isEmpty()) LogQueryCritical("FilterSolver error ", mResults.mError);
  onAsyncDocumentUpdateDone(mResults.mError);
}

} // namespace kv::client
