#pragma once

#include <3DAvaviSearch/3DAvaviSearchExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace _3DAvaviSearch {

/// The version of the search widget library: 1.1.0.237 of June 2026. The
/// texts live as long as the program; the flags are ignored. Any thread may
/// call.
struct AVAVISEARCH_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace _3DAvaviSearch
