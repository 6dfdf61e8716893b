#pragma once

#include <KalControlCenter/KalControlCenterExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace KalControlCenter {

/// The version of the settings library: 1.1.0.237 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct KALCONTROLCENTER_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace KalControlCenter
