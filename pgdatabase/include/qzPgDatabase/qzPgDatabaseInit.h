#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

namespace qz::pg {

/// The library's pair. The first call starts the thread that purges the idle
/// connections of every pool; the balancing last call stops it. Calls nest.
/// Main thread only, after qzSystem's full initialisation; `finalizeLibrary`
/// after every pool of the process was destroyed.
QZPGDATABASE_EXPORT void initializeLibrary();
QZPGDATABASE_EXPORT void finalizeLibrary();

} // namespace qz::pg
