#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>

namespace qz {

enum InitType : std::int32_t {
  /// The logger (without locks), the lane masks, the machine facts, the
  /// "C" locale objects and the resource registry.
  INIT_SYSTEM_LIGHT = 1,
  /// Light, then locks for the logger and the registry, the wait-condition
  /// implementation, the global worker pool and the signal watchers.
  INIT_SYSTEM_FULL = 2
};

/// Every program's first call, with INIT_SYSTEM_FULL. Calls nest: only the
/// first initialisation of each level does any work. Any other level is
/// ignored. The boolean is accepted and changes nothing. Main thread only,
/// before any other thread of the system runs.
QZSYSTEM_EXPORT void initializeQzSystem(InitType level, bool unused);

/// Takes the library down at the call that balances the first
/// initialisation of either level, full level included; earlier calls only
/// count. Main thread only, after every other thread of the system stopped.
QZSYSTEM_EXPORT void terminateQzSystem();

} // namespace qz
