#pragma once

// The 252 unit directions around which the projection samples the distance
// field: the points of the geodesic sphere whose icosahedron edges are cut
// into five equal parts. Built once per process, in one fixed order (the
// twenty faces in the order they are found, each face's grid points row by
// row, a point met again on a shared edge or corner kept where first met).
// Read-only afterwards; any thread.

#include <array>

namespace qz::meshlib {

struct tProjectionStencil {
  static constexpr int kDirections = 252;
  alignas(16) std::array<float, kDirections> x;
  alignas(16) std::array<float, kDirections> y;
  alignas(16) std::array<float, kDirections> z;

  static const tProjectionStencil& get();
};

} // namespace qz::meshlib
