#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

/// One annotation view of a part, as the part-instance information lists
/// it. A plain value.
struct tAnnotationViewInfo {
  std::uint32_t viewId = 0;
  std::uint32_t type = 0;
  std::string name;
  std::vector<std::uint32_t> rasterIds;
  std::int32_t annotationCount = 0;
};

} // namespace kv
