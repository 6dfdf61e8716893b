/*
 * Reports the life of a client-side visibility context to the FilterManager: construction, start,
 * cancel and destruction each pass this object to it, so the manager sees them in that order. The
 * context itself is read at start, for its all-instanced flag, and when the objects it refers to
 * are collected for the caller.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>

#include "ImplementationLookup.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/VisibilityContext.h>


namespace kv::kvimpl {

VisibilityContextImplementationKevrane::VisibilityContextImplementationKevrane(
    kv::client::ImplementableObject<kv::client::VisibilityContextImplementation>* owner)
    : kv::client::VisibilityContextImplementation(owner) {
  FilterManager::Edit()->onVisibilityContextCreated(this);
}

VisibilityContextImplementationKevrane::~VisibilityContextImplementationKevrane() {
  // A null manager is accepted here and the notice is then skipped. Construction, start and cancel
  // need a manager that exists.
  if (FilterManager* manager = FilterManager::Edit()) manager->onVisibilityContextDeleted(this);
}

std::string VisibilityContextImplementationKevrane::getImplementationDebugString() const {
  return getServerSideIdDebugString();
}

void VisibilityContextImplementationKevrane::appendReferencedObjects(tReferencedObjectCstVector& out,
                                                                     const tLiveSet& live) const {
  const kv::client::VisibilityContext* context = getVisibilityContext();
  if (!context) return;
  // Solvers are handed on in the order getSolvers() yields them, and the conf context comes last.
  for (const kv::client::VisibilityContext::tSolver& entry : context->getSolvers())
    addReferencedObjectRecursive(out, FirstImplementationOf<FilterSolverImplementationKevrane>(entry.solver), live);
  addReferencedObjectRecursive(out, FirstImplementationOf<ConfContextImplementationKevrane>(context->getConfContext()),
                               live);
}

void VisibilityContextImplementationKevrane::onStartImpl() {
  const kv::client::VisibilityContext* context = getVisibilityContext();
  // A missing context counts as starting with everything instanced. The null test comes first, so
  // the flag is not asked of a null context.
  FilterManager::Edit()->onVisibilityContextUpdate(this, !context || context->isInitWithAllInstanced());
}

void VisibilityContextImplementationKevrane::onCancelImpl() { FilterManager::Edit()->onVisibilityContextCancel(this); }

} // namespace kv::kvimpl
