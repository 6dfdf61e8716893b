#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

namespace kv::client {
class ConfContext;
class Filter;
class FilterSolver;
class UseCaseSolver;
class VisibilityContext;
} // namespace kv::client

/// What gives the client query objects their database implementations
/// (GUI thread; the filter manager must exist).
namespace kv::client::implementationfactory {

/// A filter of type 1 to 10 that is no set, and a meta-block set, get one
/// filter implementation; any other set gets none, and each of its children
/// without implementation gets its own; types 0 and above 10 get none.
KEVRANEDBADAPTER_EXPORT void CreateAndAddFilterImplementation(Filter* filter);
KEVRANEDBADAPTER_EXPORT void CreateAndAddConfContextImplementation(ConfContext* context);
KEVRANEDBADAPTER_EXPORT void CreateAndAddFilterSolverImplementation(FilterSolver* solver);
KEVRANEDBADAPTER_EXPORT void CreateAndAddVisibilityContextImplementation(VisibilityContext* context);
/// A new solver, owned by the caller, with the adapter's one implementation.
KEVRANEDBADAPTER_EXPORT UseCaseSolver* CreateAndInitializeUseCaseSolver(bool threadSafe);

} // namespace kv::client::implementationfactory
