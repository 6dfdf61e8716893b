/*
 * Runs one use case for a solver through the filter manager. onStartImpl creates the matching
 * implementation and lets it prepare; if that succeeds the manager takes it over, otherwise the
 * solver finishes on the spot. The outcome waits in mResult and mError until appendResultInUseCase
 * collects it.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>
#include <KevraneDBAdapter/UseCaseSolverImplementationKevrane.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>

#include "ImplementationLookup.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/VisibilityContext.h>

#include <memory>

namespace kv::kvimpl {

UseCaseSolverImplementationKevrane::UseCaseSolverImplementationKevrane(
    kv::client::ImplementableObject<kv::client::UseCaseSolverImplementationInterface>* owner)
    : kv::client::UseCaseSolverImplementationInterface(owner) {
  FilterManager::Edit()->onUseCaseSolverCreated(this);
}

UseCaseSolverImplementationKevrane::~UseCaseSolverImplementationKevrane() {
  // The manager may already be gone at this point, so unlike in the constructor the pointer is
  // tested.
  if (FilterManager* manager = FilterManager::Edit()) manager->onUseCaseSolverDeleted(this);
}

std::string UseCaseSolverImplementationKevrane::getImplementationDebugString() const {
  return getServerSideIdDebugString();
}

void UseCaseSolverImplementationKevrane::appendResultInUseCase(kv::client::UseCaseInterface* target, QString& error) {
  // The caller's previous error text is replaced, even by an empty one. Collecting also empties
  // both members, so a second call delivers nothing.
  error.swap(mError);
  mError.clear();
  if (mResult) {
    // A null target still uses up the result, which is then discarded.
    if (target) target->mergeWith(mResult.get());
    mResult.reset();
  }
}

void UseCaseSolverImplementationKevrane::appendReferencedObjects(tReferencedObjectCstVector& out,
                                                                 const tLiveSet& live) const {
  // Dependencies are held as handles and looked up in the live set, not kept as plain pointers.
  for (const Handle& solver : mDependencyObjects.solvers) addReferencedObjectRecursive(out, solver.get(live), live);
  addReferencedObjectRecursive(out, mDependencyObjects.confContext.get(live), live);
  addReferencedObjectRecursive(out, mDependencyObjects.visibilityContext.get(live), live);
}

void UseCaseSolverImplementationKevrane::onStartImpl() {
  mResult.reset();
  mError.clear();
  const kv::client::UseCaseSolver* solver = getUseCaseSolver();
  const kv::client::UseCaseInterface* input = solver ? solver->getInputUseCase() : nullptr;
  std::unique_ptr<UseCaseImplInterface> useCase(input ? CreateUseCaseImpl(input->getType()) : nullptr);
  if (useCase) {
    mDependencies = input->getDependencies();
    mDependencyObjects = {};
    // Filter solvers without an implementation of this type are left out of the handles.
    for (const kv::client::FilterSolver* filterSolver : mDependencies.filterSolvers)
      if (const auto* found = FirstImplementationOf<FilterSolverImplementationKevrane>(filterSolver))
        mDependencyObjects.solvers.emplace_back(found);
    mDependencyObjects.confContext =
        Handle(FirstImplementationOf<ConfContextImplementationKevrane>(mDependencies.confContext));
    mDependencyObjects.visibilityContext =
        Handle(FirstImplementationOf<VisibilityContextImplementationKevrane>(mDependencies.visibilityContext));
    if (useCase->prepare(input)) {
      // Ownership moves to the manager. Returning here matters: completion is announced later by
      // setUseCaseResult, and falling through would announce it too early.
      FilterManager::Edit()->onUseCaseSolverUpdate(this, useCase.release());
      return;
    }
    // A refused input still yields its answer object, which may carry messages such as query
    // errors.
    mResult.reset(useCase->takeResult());
  }
  notifyImplementationDone();
}

void UseCaseSolverImplementationKevrane::onCancelImpl() { FilterManager::Edit()->onUseCaseSolverCancel(this); }

void UseCaseSolverImplementationKevrane::setUseCaseResult(kv::client::UseCaseInterface* result, const QString& error) {
  // Takes ownership of the result. Both members are set before the notification, so whoever reacts
  // to it finds them ready.
  mResult.reset(result);
  mError = error;
  notifyImplementationDone();
}

} // namespace kv::kvimpl
