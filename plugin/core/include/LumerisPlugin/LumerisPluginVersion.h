#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace LumerisPlugin {

/// The version of the review plug-in: 3.2.18.237 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct LUMERISPLUGIN_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace LumerisPlugin
