#pragma once

#include <qzSystem/qzSystemExport.h>

namespace qz::exception {

/// True while the signal watchers of the library's full initialisation are
/// installed.
QZSYSTEM_EXPORT bool IsSigWatcherRegistered();

namespace impl {

/// Runs `function(data)` so that a crash inside it leaves a record, and returns
/// normally exactly when the function does. Nothing is swallowed:
/// - an exception that escapes is logged as a CRITICAL line with the stack of
///   its throw, then as "Catch std exception : " with its text, and passed on
///   (an object that is not a std::exception leaves as std::runtime_error
///   "Unknown std exception");
/// - a fault (invalid access, bad instruction, arithmetic fault, bus error) is
///   logged once as a CRITICAL line with the stack at the fault, and the
///   process then ends by the signal's default action.
/// Any number of threads may run guarded code at once.
QZSYSTEM_EXPORT void ExecGuardedCode(void (*function)(void*), void* data);
QZSYSTEM_EXPORT void ExecGuardedCode(void (*function)());

/// Steps of the library's full initialisation and of its termination: watch
/// SIGFPE, SIGILL and SIGSEGV anywhere in the process, logging the signal once
/// with a stack trace before the process ends by the default action. Guarded
/// calls go on recording their own faults after the watchers are gone.
QZSYSTEM_EXPORT void InstallSignalWatchers();
QZSYSTEM_EXPORT void UninstallSignalWatchers();

} // namespace impl
} // namespace qz::exception
