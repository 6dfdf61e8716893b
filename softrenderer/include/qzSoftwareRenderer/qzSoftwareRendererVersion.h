#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzSoftwareRenderer {

/// The version of the software renderer: 3.0.0.30 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct QZSOFTWARERENDERER_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzSoftwareRenderer
