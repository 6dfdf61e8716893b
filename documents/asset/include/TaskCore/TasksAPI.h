#pragma once

#include <TaskCore/TaskCoreExport.h>

namespace kv::asset {

/// Registers the document model's fourteen content types with the content
/// factory and has "configuration" contents skipped when documents are
/// read. Counted: only the first call registers, and only the matching last
/// terminateTasksAPI unregisters. Main thread.
TASKCORE_EXPORT void initializeTasksAPI();
TASKCORE_EXPORT void terminateTasksAPI();

} // namespace kv::asset
