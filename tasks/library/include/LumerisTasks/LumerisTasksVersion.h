#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace LumerisTasks {

/// The version of the task library: 3.2.18.237 of June 2026. The texts live
/// as long as the program; the flags are ignored. Any thread may call.
struct LUMERISTASKS_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace LumerisTasks
