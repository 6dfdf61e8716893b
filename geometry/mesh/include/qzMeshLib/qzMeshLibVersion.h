#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzMeshLib {

/// The version of the mesh library: 1.0.0.30 of June 2026. The texts live as
/// long as the program; the flags are ignored. Any thread may call.
struct QZMESHLIB_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzMeshLib
