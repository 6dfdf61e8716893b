#pragma once

#include <TaskCore/TaskCoreExport.h>

namespace kv {

/// Makes the id types, the id lists and the filter id known to Qt under the
/// names the queued signals of the query model spell: "tPartId",
/// "tPartInstanceId", "tPIIDVector", "tGeometryInstanceId", "tGIIDVector"
/// and "Filter::FilterId". Call once, on the GUI thread, before such a
/// signal is queued; calling it again does no harm.
TASKCORE_EXPORT void RegisterMetaTypes();

} // namespace kv
