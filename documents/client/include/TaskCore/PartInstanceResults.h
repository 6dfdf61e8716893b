#pragma once

#include <TaskCore/IdList.h>
#include <TaskCore/PartInstanceClassResult.h>
#include <TaskCore/TaskCoreExport.h>

#include <vector>

namespace kv::client {

/// The instances of one metadata document, one element per instance class.
struct TASKCORE_EXPORT PartInstanceResults {
  std::vector<PartInstanceClassResult> instanceClasses;
  /// Those of every element, sorted and without duplicates.
  IdList geometryInstances;
};

} // namespace kv::client
