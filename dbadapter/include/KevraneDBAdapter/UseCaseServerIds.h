#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The server ids of a use case's dependencies, resolved at dispatch; 0 or
/// left out for an object without a live server-side counterpart.
struct KEVRANEDBADAPTER_EXPORT UseCaseServerIds {
  /// One per dependency filter solver that has a server-side object.
  std::vector<std::uint64_t> solverIds;
  std::uint64_t confContextId = 0;
  std::uint64_t visibilityContextId = 0;
};

} // namespace kv::kvimpl
