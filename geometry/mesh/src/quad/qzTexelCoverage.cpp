#include "quad/qzTexelCoverage.h"

namespace qz::meshlib {

namespace {

float cross(const Wm4::Vector2<float>& a, const Wm4::Vector2<float>& b) {
  return a[0] * b[1] - a[1] * b[0];
}

/// One clip: the entry point (where the boundary first goes from outside to
/// inside, counting edges from corner 0), the inside corners in order, the
/// exit point.
bool clip(const tEdgeLine& line, tTexelPolygon& polygon) {
  float values[tTexelPolygon::kMaxCorners];
  int inside = 0;
  for (int k = 0; k < polygon.count; ++k) {
    values[k] = line.at(polygon.corners[k]);
    if (values[k] > 0.0f) ++inside;
  }
  if (inside == 0) return false;
  if (inside == polygon.count) return true;
  const int n = polygon.count;
  int entry = 0;
  // A NaN value counts as outside, as in the count above, so that the walk
  // meets an entry and an exit however the line's arithmetic went.
  while (values[entry] > 0.0f || !(values[(entry + 1) % n] > 0.0f)) ++entry;
  const auto crossing = [&](int from, int to) {
    const float share = values[from] / (values[from] - values[to]);
    return polygon.corners[from] + (polygon.corners[to] - polygon.corners[from]) * share;
  };
  tTexelPolygon clipped;
  clipped.corners[clipped.count++] = crossing(entry, (entry + 1) % n);
  int k = (entry + 1) % n;
  while (values[k] > 0.0f) {
    clipped.corners[clipped.count++] = polygon.corners[k];
    k = (k + 1) % n;
  }
  clipped.corners[clipped.count++] = crossing((k + n - 1) % n, k);
  polygon = clipped;
  return true;
}

} // namespace

tEdgeLine edgeLine(const Wm4::Vector2<float>& p, const Wm4::Vector2<float>& q,
                   const Wm4::Vector2<float>& inside) {
  tEdgeLine line;
  line.a = p[1] - q[1];
  line.b = q[0] - p[0];
  line.d = -(line.a * p[0] + line.b * p[1]);
  if (line.at(inside) < 0.0f) {
    line.a = -line.a;
    line.b = -line.b;
    line.d = -line.d;
  }
  return line;
}

bool clipTexel(unsigned x, unsigned y, unsigned width, unsigned height, const tEdgeLine (&lines)[3],
               tTexelPolygon& polygon) {
  const float w = float(width), h = float(height);
  const float s0 = float(x) / w, s1 = float(x + 1) / w, t0 = float(y) / h, t1 = float(y + 1) / h;
  polygon.count = 4;
  polygon.corners[0] = {s0, t0};
  polygon.corners[1] = {s1, t0};
  polygon.corners[2] = {s1, t1};
  polygon.corners[3] = {s0, t1};
  for (const tEdgeLine& line : lines)
    if (!clip(line, polygon)) return false;
  return true;
}

tTexelFan fanOf(const tTexelPolygon& polygon, unsigned width, unsigned height) {
  tTexelFan fan;
  fan.triangles = polygon.count - 2;
  float areas[tTexelPolygon::kMaxCorners] = {};
  float total = 0.0f;
  for (int j = 1; j + 1 < polygon.count; ++j) {
    areas[j - 1] =
        cross(polygon.corners[j] - polygon.corners[0], polygon.corners[j + 1] - polygon.corners[0]);
    total += areas[j - 1];
  }
  fan.coverage = total / ((1.0f / float(width)) * (1.0f / float(height)));
  float sum = 0.0f;
  for (int j = 0; j < fan.triangles; ++j) {
    sum += areas[j];
    fan.cumulative[j] = sum / total;
  }
  return fan;
}

} // namespace qz::meshlib
