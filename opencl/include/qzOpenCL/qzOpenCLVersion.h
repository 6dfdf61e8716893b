#pragma once

#include <qzOpenCL/qzOpenCLExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzOpenCL {

/// The version of the OpenCL probe library: 3.0.0.30 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct QZOPENCL_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzOpenCL
