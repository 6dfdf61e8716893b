#pragma once

#include <string>

namespace qz::impl {

// The system library's own CRITICAL lines: no qualifier, the process logger,
// and the event source "qzSystem", so they reach the system log as well.
void LogSystemCritical(const std::string& message);

// Locks, wait conditions and threads made before the library's full
// initialisation work, but say so.
void CheckCreatedAfterFullInit(const char* message);

} // namespace qz::impl
