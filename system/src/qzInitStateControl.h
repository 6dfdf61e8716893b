#pragma once

#include <cstdint>

namespace qz::impl {

// The writers of the initialisation state (see qzInitState.h): called by the
// library's initialise and terminate functions, and by tests that put the
// library into a given mode.
void SetQzSystemInitMode(int mode);
void RecordQzSystemInitProcessId(std::uint64_t processId);

} // namespace qz::impl
