#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace AppWidgetKit {

/// The version of the shared widget library: 3.2.18.237 of June 2026. The
/// texts live as long as the program; the flags are ignored. Any thread may
/// call.
struct APPWIDGETKIT_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace AppWidgetKit
