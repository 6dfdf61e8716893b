#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

namespace kv::proxy {

/// The library's pair. The first initialisation registers the library's
/// embedded scripts in the system resource registry (among them
/// "#/server/pg_proxy_version_init.sql" and
/// "#/server/pg_proxy_administration_init.sql") and then initialises the
/// document-store library; the balancing last termination terminates that
/// library first and then removes the scripts. Calls nest. Main thread only,
/// after qzSystem's initialisation.
DAEMONRELAYCORE_EXPORT void initializeDaemonRelayCoreLibrary();
DAEMONRELAYCORE_EXPORT void terminateDaemonRelayCoreLibrary();

} // namespace kv::proxy
