#pragma once

// The part of one texel that a texture triangle covers: the texel square
// clipped by the triangle's three edge lines, split into a fan from its
// first corner for area-proportional sampling.

#include <Wm4/Vector2.h>

#include <cstdint>

namespace qz::meshlib {

/// a s + b t + d, positive inside the triangle.
struct tEdgeLine {
  float a = 0.0f, b = 0.0f, d = 0.0f;
  float at(const Wm4::Vector2<float>& p) const { return a * p[0] + b * p[1] + d; }
};

/// The line through p and q, oriented so that `inside` is not negative.
tEdgeLine edgeLine(const Wm4::Vector2<float>& p, const Wm4::Vector2<float>& q,
                   const Wm4::Vector2<float>& inside);

/// A convex polygon of at most 7 corners: a square cut by three lines.
struct tTexelPolygon {
  static constexpr int kMaxCorners = 8;
  Wm4::Vector2<float> corners[kMaxCorners];
  int count = 0;
};

/// The texel square [x/W, (x+1)/W] x [y/H, (y+1)/H] clipped by the three
/// lines in turn, keeping the points strictly inside; false when nothing is
/// left.
bool clipTexel(unsigned x, unsigned y, unsigned width, unsigned height, const tEdgeLine (&lines)[3],
               tTexelPolygon& polygon);

/// The fan (corner 0, j, j + 1) of a clipped texel: the coverage, twice its
/// area over the texel's area (2 for a whole texel), and for each fan
/// triangle the share of the area up to and including it.
struct tTexelFan {
  float coverage = 0.0f;
  float cumulative[tTexelPolygon::kMaxCorners] = {};
  int triangles = 0;
};
tTexelFan fanOf(const tTexelPolygon& polygon, unsigned width, unsigned height);

} // namespace qz::meshlib
