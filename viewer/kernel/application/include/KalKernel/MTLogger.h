#pragma once

#include <KalKernel/KalKernelExport.h>

#include <string>

namespace MTLogger {

/// The viewer's log file at start-up: a new file (the old one moved into two
/// numbered backups), no size limit; DEBUG switched on when asked, the
/// blacklisted DEBUG qualifiers switched off, then one DEBUG line
/// "PID : <process id>". Main thread, before other threads log.
KALKERNEL_EXPORT void InstallFileHandler(const std::string& logFileUtf8, bool enableDebug,
                                         const std::string& debugBlacklist);

} // namespace MTLogger
