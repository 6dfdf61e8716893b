/*
 * Computes a fixed table of unit directions by cutting an icosahedron's faces into a grid and
 * pushing the grid points onto the sphere. One builder does the work in double precision and
 * narrows to float only when filling the three coordinate arrays. The accessor runs it on first
 * use and then returns the same object.
 */
#include "distancefield/tProjectionStencil.h"

#include <Wm4/Vector3.h>

#include <cassert>
#include <cmath>
#include <vector>

namespace qz::meshlib {

namespace {

using tVector3d = Wm4::Vector3<double>;

tProjectionStencil build() {
  // The icosahedron: the cyclic permutations of (+-a, +-b, 0), a / b the
  // golden ratio, on the unit sphere.
  const double a = 0.85065080835203993, b = 0.52573111211913361;
  std::vector<tVector3d> corners;
  for (int sx : {1, -1})
    for (int sy : {1, -1}) {
      corners.emplace_back(sx * a, sy * b, 0.0);
      corners.emplace_back(0.0, sx * a, sy * b);
      corners.emplace_back(sy * b, 0.0, sx * a);
    }
  // Its faces: the triples of corners at edge length 2b from each other.
  const double edge2 = 4.0 * b * b;
  const auto adjacent = [&](int i, int j) {
    // Squared distances between distinct corners are about 1.106, 2.894 or 4, so the tolerance
    // only has to absorb rounding.
    return std::abs((corners[i] - corners[j]).SquaredLength() - edge2) < 1e-9;
  };
  std::vector<tVector3d> points;
  constexpr int kParts = 5;
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int k = j + 1; k < 12; ++k) {
        if (!adjacent(i, j) || !adjacent(j, k) || !adjacent(i, k)) continue;
        // The three weights add up to 5, which gives 21 points per face: 420 over twenty faces,
        // 252 once shared ones are dropped.
        for (int u = 0; u <= kParts; ++u)
          for (int v = 0; u + v <= kParts; ++v) {
            tVector3d p = (corners[i] * double(kParts - u - v) + corners[j] * double(u) +
                           corners[k] * double(v)) /
                          double(kParts);
            p.Normalize();
            bool seen = false;
            // Points on a shared edge can differ in their last bits from face to face, so they are
            // matched by distance.
            for (const tVector3d& q : points) seen = seen || (q - p).SquaredLength() < 1e-12;
            if (!seen) points.push_back(p);
          }
      }
  assert(points.size() == std::size_t(tProjectionStencil::kDirections));
  tProjectionStencil stencil;
  for (int n = 0; n < tProjectionStencil::kDirections; ++n) {
    stencil.x[std::size_t(n)] = float(points[std::size_t(n)][0]);
    stencil.y[std::size_t(n)] = float(points[std::size_t(n)][1]);
    stencil.z[std::size_t(n)] = float(points[std::size_t(n)][2]);
  }
  return stencil;
}

} // namespace

const tProjectionStencil& tProjectionStencil::get() {
  // The language runs this initialisation once, even when several threads arrive together.
  static const tProjectionStencil stencil = build();
  return stencil;
}

} // namespace qz::meshlib
