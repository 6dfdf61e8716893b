#pragma once

#include <PgRecordStore/PgRecordStoreExport.h>

namespace kv::proxy {

/// The library's pair. The first initialisation registers the library's SQL
/// scripts in the system resource registry ("#/server/pg_project_docstore_version_init.sql",
/// "#/server/pg_proxy_docstore_init.sql"); the balancing last termination
/// removes them. Calls nest. Main thread only, after qzSystem's initialisation.
PGRECORDSTORE_EXPORT void initializePgRecordStoreLibrary();
PGRECORDSTORE_EXPORT void terminatePgRecordStoreLibrary();

} // namespace kv::proxy
