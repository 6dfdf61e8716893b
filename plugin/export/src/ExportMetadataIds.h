#pragma once

#include <cstdint>

namespace kv::client {

/// The scene graph's metadata type ids that the export reads on its nodes.
constexpr std::int32_t kSemanticMetadataTypeId = 3;
constexpr std::int32_t kInstanceMetadataTypeId = 4;

} // namespace kv::client
