#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzMeshDrivers {

/// The version of the mesh-format library: 3.0.0.30 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct QZMESHDRIVERS_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzMeshDrivers
