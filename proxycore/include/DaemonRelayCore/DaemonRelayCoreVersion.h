#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzSystem/qzVersionRecord.h>

namespace DaemonRelayCore {

/// The version of the proxy core library: 3.2.18.237 of June 2026. The texts
/// live as long as the program; the flags are ignored. Any thread may call.
struct DAEMONRELAYCORE_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
};

} // namespace DaemonRelayCore
