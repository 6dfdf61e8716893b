/*
 * Tracks a configuration context and a list of filter solvers, and marks the visibility as out of
 * date when one of them changes. A change sets mInvalid and starts a zero-delay timer, so a burst
 * of changes gives a single invalidated signal. prepareForFiltering then starts the
 * implementations if something changed, and when all have answered a second timer emits
 * visibilityDone.
 */
#include <TaskCore/VisibilityContext.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSolver.h>

#include <QTimer>

#include <algorithm>

namespace kv::client {

namespace {

std::unique_ptr<QTimer> ZeroDelayTimer() {
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setInterval(0);
  return timer;
}

} // namespace

VisibilityContext::VisibilityContext()
    : mInvalidateTimer(ZeroDelayTimer()), mDoneTimer(ZeroDelayTimer()) {
  connect(mInvalidateTimer.get(), &QTimer::timeout, this, &VisibilityContext::invalidated);
  connect(mDoneTimer.get(), &QTimer::timeout, this, &VisibilityContext::visibilityDone);
}

VisibilityContext::~VisibilityContext() = default;

void VisibilityContext::setConfContext(ConfContext* confContext) {
  // Without this the old context would go on invalidating, and its destruction would clear the
  // pointer to the new one.
  if (mConfContext) disconnect(mConfContext, nullptr, this, nullptr);
  mConfContext = confContext;
  if (!mConfContext) return;
  connect(mConfContext, &QObject::destroyed, this, &VisibilityContext::onConfContextDeleted);
  connect(mConfContext, &ConfContext::confChanged, this, &VisibilityContext::onConfContextChanged);
}

void VisibilityContext::disconnectSolvers() {
  for (const auto& [object, solver] : mFollowedSolvers) disconnect(solver, nullptr, this, nullptr);
  mFollowedSolvers.clear();
}

void VisibilityContext::setFilterSolvers(const std::list<tSolver>& solvers,
                                         bool initWithAllInstanced) {
  disconnectSolvers();
  mSolvers = solvers;
  mInitWithAllInstanced = initWithAllInstanced;
  for (const tSolver& entry : mSolvers) {
    FilterSolver* solver = entry.solver;
    if (!solver) continue;
    // The QObject address is taken while the solver is alive, because onSolverDeleted receives
    // only that address and has to find the entry by it.
    const QObject* object = solver;
    // A solver may stand in several entries but is connected once; otherwise each of its changes
    // would call the slots repeatedly.
    if (std::any_of(mFollowedSolvers.begin(), mFollowedSolvers.end(),
                    [object](const auto& followed) { return followed.first == object; }))
      continue;
    mFollowedSolvers.emplace_back(object, solver);
    connect(solver, &QObject::destroyed, this, &VisibilityContext::onSolverDeleted);
    connect(solver, &AsyncDocument::asyncDocumentStartImmediateUpdate, this,
            &VisibilityContext::onSolverChanged);
    connect(solver, &AsyncDocument::asyncDocumentUpdateDone, this,
            &VisibilityContext::onSolverChanged);
  }
  invalidateVisibilityContext();
}

void VisibilityContext::invalidateVisibilityContext() {
  mInvalid = true;
  if (!mInvalidateTimer->isActive()) mInvalidateTimer->start();
}

void VisibilityContext::onConfContextChanged() { invalidateVisibilityContext(); }

void VisibilityContext::onSolverChanged() { invalidateVisibilityContext(); }

void VisibilityContext::onSolverDeleted(QObject* object) {
  const auto followed = std::find_if(mFollowedSolvers.begin(), mFollowedSolvers.end(),
                                     [object](const auto& entry) { return entry.first == object; });
  if (followed == mFollowedSolvers.end()) return;
  // Compared as the solver's own pointer: the object is past its solver
  // part and is not converted again.
  const FilterSolver* solver = followed->second;
  mFollowedSolvers.erase(followed);
  // Drops every entry of the deleted solver, as the list may name it more than once.
  mSolvers.remove_if([solver](const tSolver& entry) { return entry.solver == solver; });
  mInvalid = true;
}

void VisibilityContext::onConfContextDeleted(QObject*) { mConfContext = nullptr; }

void VisibilityContext::prepareForFiltering() {
  if (!mInvalid) return;
  // Set before the start: if the implementations answer inside it, onAllImplementationsDone has
  // already cleared the flag, and setting it afterwards would leave it true.
  mUpdating = true;
  startImplementationsUpdate();
  mInvalid = false;
}

void VisibilityContext::onImplementationDone(VisibilityContextImplementation*) {}

void VisibilityContext::onAllImplementationsDone() {
  mUpdating = false;
  // Deferred to the event loop, so listeners never hear visibilityDone from inside
  // prepareForFiltering.
  if (!mDoneTimer->isActive()) mDoneTimer->start();
}

} // namespace kv::client
