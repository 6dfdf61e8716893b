#pragma once

#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzClashComputationLib {

/// The version of the clash library: 1.0.0.30 of June 2026. The texts live
/// as long as the program; the flags are ignored. Any thread may call.
struct QZCLASHCOMPUTATIONLIB_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzClashComputationLib
