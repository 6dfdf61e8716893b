#pragma once

#include <Drawing/DrawingExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace Drawing {

/// The version of the sketch editor library: 3.2.18.237 of June 2026. The
/// texts live as long as the program; the flags are ignored. Any thread may
/// call.
struct DRAWING_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace Drawing
