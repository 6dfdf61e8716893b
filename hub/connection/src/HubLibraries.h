#pragma once

namespace kv::impl {

/// The libraries the hub uses, started in their dependency order before
/// any Qt object exists, and ended in the order the hub needs: the
/// migration framework first, then the rest in reverse. Main thread only.
void InitializeHubLibraries();
void TerminateHubLibraries();

} // namespace kv::impl
