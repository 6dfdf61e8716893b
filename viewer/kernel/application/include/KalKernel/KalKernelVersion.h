#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace KalKernel {

/// The version of the viewer kernel: 1.1.0.237 of June 2026. The texts live
/// as long as the program; the flags are ignored. Any thread may call.
struct KALKERNEL_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace KalKernel
