#pragma once

#include <qzSimplificationLib/qzSimplificationLibExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzSimplificationLib {

/// The version of the simplification library: 1.0.0.30 of June 2026. The
/// texts live as long as the program; the flags are ignored. Any thread may
/// call.
struct QZSIMPLIFICATIONLIB_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzSimplificationLib
