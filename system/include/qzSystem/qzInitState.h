#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>

namespace qz {

/// True when the system library runs in full (thread-safe) mode, the condition
/// under which locks, wait conditions and threads may be created. Runs
/// `CheckIfProcessForkAfterThreadSafeInit` first. Any thread may call it.
QZSYSTEM_EXPORT bool IsQzSystemThreadSafe();

/// In full mode, logs a CRITICAL line when the current process is not the one
/// that made the full initialisation (a fork after it). Changes nothing.
QZSYSTEM_EXPORT void CheckIfProcessForkAfterThreadSafeInit();

namespace impl {

/// The library's initialisation mode: 0 not initialised, 1 light, 2 full.
/// Written only by the library's initialise and terminate functions, on the main
/// thread; read from any thread.
QZSYSTEM_EXPORT int GetQzSystemInitMode();

/// The process that made the last full initialisation. Survives termination;
/// only consulted in full mode.
QZSYSTEM_EXPORT std::uint64_t GetQzSystemInitProcessId();

} // namespace impl
} // namespace qz
