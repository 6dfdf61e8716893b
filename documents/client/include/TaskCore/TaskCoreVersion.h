#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace TaskCore {

/// The version of the document and query model library: 3.2.18.237 of June
/// 2026. The texts live as long as the program; the flags are ignored. Any
/// thread may call.
struct TASKCORE_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace TaskCore
