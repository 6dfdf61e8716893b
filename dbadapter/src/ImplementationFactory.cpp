/*
 * Attaches this adapter's implementations to client objects by handing setImplementations a list
 * of at most one new object. Contexts and solvers get theirs unconditionally, while for a filter
 * the type decides, and a set passes the work on to its children.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/UseCaseSolverImplementationKevrane.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/VisibilityContext.h>

namespace kv::client::implementationfactory {

// A set other than a MetaBlockSet gets an empty list itself, and its children are equipped
// instead. A MetaBlockSet is not descended into; it goes through the same type test as a single
// filter.
void CreateAndAddFilterImplementation(Filter* filter) {
  const Filter::FilterType type = filter->getFilterType();
  if (type.mType == Filter::SetFilter && type.mSetType != Filter::MetaBlockSet) {
    // Walked with an explicit stack: a deep tree of sets from a stored
    // document must not exhaust the call stack.
    std::vector<Filter*> stack{filter};
    while (!stack.empty()) {
      Filter* current = stack.back();
      stack.pop_back();
      const Filter::FilterType currentType = current->getFilterType();
      if (currentType.mType == Filter::SetFilter && currentType.mSetType != Filter::MetaBlockSet) {
        current->setImplementations({});
        // Children that already have implementations are skipped together with everything below
        // them. In a set of A, already equipped, and B, not yet, only B is visited. The filter
        // passed in is not tested this way, so its own list is replaced.
        if (auto* set = dynamic_cast<FilterSet*>(current))
          for (Filter* child : set->getFilters())
            if (child->getImplementations().empty()) stack.push_back(child);
      } else if (currentType.mType >= Filter::LiteralFilter && currentType.mType <= Filter::HasFieldFilter) {
        current->setImplementations({new kv::kvimpl::FilterImplementationKevrane(current, currentType)});
      } else {
        current->setImplementations({});
      }
    }
    return;
  }
  // The range test depends on the order of the FilterType enumerators: a new type placed between
  // LiteralFilter and HasFieldFilter gets an adapter, one outside gets none.
  if (type.mType >= Filter::LiteralFilter && type.mType <= Filter::HasFieldFilter)
    filter->setImplementations({new kv::kvimpl::FilterImplementationKevrane(filter, type)});
  else
    filter->setImplementations({});
}

void CreateAndAddConfContextImplementation(ConfContext* context) {
  context->setImplementations({new kv::kvimpl::ConfContextImplementationKevrane(context)});
}

void CreateAndAddFilterSolverImplementation(FilterSolver* solver) {
  solver->setImplementations({new kv::kvimpl::FilterSolverImplementationKevrane(solver)});
}

void CreateAndAddVisibilityContextImplementation(VisibilityContext* context) {
  context->setImplementations({new kv::kvimpl::VisibilityContextImplementationKevrane(context)});
}

// The solver is returned with its adapter already in place. It comes from a plain new and is not
// deleted here.
UseCaseSolver* CreateAndInitializeUseCaseSolver(bool threadSafe) {
  auto* solver = new UseCaseSolver(threadSafe);
  solver->setImplementations({new kv::kvimpl::UseCaseSolverImplementationKevrane(solver)});
  return solver;
}

} // namespace kv::client::implementationfactory
