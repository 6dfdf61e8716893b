#pragma once

#include <cstdint>

namespace qz::impl {

/// The process-wide pool behind concurrent::GetConcurrentPool, made and
/// deleted by the library's full initialisation and its termination.
void CreateGlobalConcurrentPool(std::uint32_t workerCount);
void DestroyGlobalConcurrentPool();

} // namespace qz::impl
