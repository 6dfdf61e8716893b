#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

namespace kv::client {
class ConfContext;
class Filter;
} // namespace kv::client

/// What gives the client query objects their database implementations
/// (GUI thread; the filter manager must exist).
namespace kv::client::implementationfactory {

/// A filter of type 1 to 10 that is no set, and a meta-block set, get one
/// filter implementation; any other set gets none, and each of its children
/// without implementation gets its own; types 0 and above 10 get none.
KEVRANEDBADAPTER_EXPORT void CreateAndAddFilterImplementation(Filter* filter);
KEVRANEDBADAPTER_EXPORT void CreateAndAddConfContextImplementation(ConfContext* context);

} // namespace kv::client::implementationfactory
