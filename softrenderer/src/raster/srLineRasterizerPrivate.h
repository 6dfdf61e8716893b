#pragma once

// What the line rasteriser's tests read of its private state.

#include <qzSoftwareRenderer/srLineRasterizer.h>

namespace sr {

struct srLineRasterizerTestAccess {
  /// The stored 1 / D of vertex v of the float arrays after renderLines.
  static float inverseDepth(const srLineRasterizer& rasterizer, std::uint32_t v);
};

} // namespace sr
