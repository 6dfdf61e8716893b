#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzCoreTechno {

/// The version of the CAD library: 3.0.0.30 of June 2026. The texts live as
/// long as the program; the flags are ignored. Any thread may call.
struct QZCORETECHNO_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzCoreTechno
