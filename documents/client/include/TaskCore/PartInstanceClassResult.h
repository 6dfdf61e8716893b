#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>

#include <Wm4/Box3.h>

namespace kv::client {

/// The instances of one metadata document in one instance class.
struct TASKCORE_EXPORT PartInstanceClassResult {
  tPartInstanceClassId instanceClassId;
  tPIIDVector partInstances;
  tGIIDVector geometryInstances;
  /// The bounds of those geometry instances.
  Wm4::Box3<float> box;
};

} // namespace kv::client
