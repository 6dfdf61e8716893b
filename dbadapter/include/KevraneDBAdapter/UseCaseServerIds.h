#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <vector>

namespace kv::kvimpl {

/// The server ids of a use case's dependencies, resolved at dispatch; 0 or
/// left out for an object without a live server-side counterpart.
struct KEVRANEDBADAPTER_EXPORT UseCaseServerIds {
  std::vector<std::int64_t> solverServerIds;
  std::int64_t confContextServerId = 0;
  std::int64_t visibilityContextServerId = 0;
};

} // namespace kv::kvimpl
