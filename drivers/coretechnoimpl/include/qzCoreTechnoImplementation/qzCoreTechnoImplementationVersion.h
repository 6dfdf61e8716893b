#pragma once

#include <qzCoreTechnoImplementation/qzCoreTechnoImplementationExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzCoreTechnoImplementation {

/// The version of the CAD kit implementation library: 3.0.0.30 of June
/// 2026. The texts live as long as the program; the flags are ignored. Any
/// thread may call.
struct QZCORETECHNOIMPLEMENTATION_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzCoreTechnoImplementation
