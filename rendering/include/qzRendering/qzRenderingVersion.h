#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzRendering {

/// The version of the rendering library: 3.0.0.30 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct QZRENDERING_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzRendering
