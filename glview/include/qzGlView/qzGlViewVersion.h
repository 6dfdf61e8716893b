#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace qzGlView {

/// The version of the OpenGL view library: 3.0.0.30 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct QZGLVIEW_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace qzGlView
