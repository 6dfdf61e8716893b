#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

namespace kv::client {

/// The map at `path` (keys joined by '/') inside `map`, the way the query
/// builders address the Elasticsearch queries they assemble: every missing
/// level is created, and a value of another kind on the way or at the end is
/// replaced by an empty map; an existing map is returned unchanged. The
/// reference stays valid until that entry is replaced or removed.
TASKCORE_EXPORT qz::qzVariant::qzVariantMapImpl& EditMapAtPath(qz::qzVariant::qzVariantMapImpl& map,
                                                               const char* path);
/// The same for a list at the end of the path.
TASKCORE_EXPORT qz::qzVariant::qzVariantListImpl& EditListAtPath(qz::qzVariant::qzVariantMapImpl& map,
                                                                 const char* path);

} // namespace kv::client
