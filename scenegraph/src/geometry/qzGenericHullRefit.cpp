// Re-fitting a coarse hull to its depth cube. Each triangle is sampled in
// proportion to the solid angle it covers seen from the centre (one million
// samples per full sphere); the surface points seen through the samples,
// with the triangle's corners, span a box, and the triangle is pushed along
// its corner rays onto the face of that box it meets best. A vertex takes
// the largest push of its triangles, so the hull only grows.

#include <qzSceneGraph/qzGenericHull.h>

#include "qzDepthCube.h"
#include "qzGeometryAccess.h"
#include "qzHullRandom.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qz {

namespace {

using geometry::tPoint3;
using geometry::toDouble;
using geometry::toFloat;
using tVector = Wm4::Vector3<float>;

constexpr std::size_t kCloudCapacity = 1000000;
// Samples per steradian: one million over the sphere's 4 pi.
constexpr double kSamplesPerSteradian = 79577.47;
constexpr std::uint64_t kSampleSeed = 0x2ef17ULL;

// The view that sees direction (dx, dy, dz): the dominant axis, x before y
// before z among equals.
int viewOf(const tPoint3& v) {
  const double ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  if (ax >= ay && ax >= az) return v[0] > 0 ? 1 : 0;
  if (ay >= az) return v[1] > 0 ? 5 : 4;
  return v[2] > 0 ? 3 : 2;
}

std::size_t pixelOf(double ndc, std::size_t d) {
  const double p = std::trunc((ndc * 0.5 + 0.5) * double(d));
  if (!(p > 0)) return 0;
  return p >= double(d - 1) ? d - 1 : std::size_t(p);
}

// The factors that put the corners (directions a from the centre) on the
// face plane of box m .. M (relative to the centre) that their rays meet
// closest to the box; false when no face has all three rays in front of it.
bool fitToBox(const tPoint3 (&a)[3], const tPoint3& m, const tPoint3& M, double (&k)[3]) {
  const tPoint3 normals[6] = {tPoint3(-1, 0, 0), tPoint3(1, 0, 0), tPoint3(0, -1, 0),
                              tPoint3(0, 1, 0),  tPoint3(0, 0, -1), tPoint3(0, 0, 1)};
  const double e[6] = {-m[0], M[0], -m[1], M[1], -m[2], M[2]};
  const double infinity = std::numeric_limits<double>::infinity();
  double bestScore = infinity;
  int best = -1;
  for (int plane = 0; plane < 6; ++plane) {
    double score = 0.0;
    for (int i = 0; i < 3 && score < infinity; ++i) {
      const double along = normals[plane].Dot(a[i]);
      if (!(along > 0)) {
        score = infinity;
        break;
      }
      const tPoint3 hit = a[i] * (e[plane] / along);
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double off = hit[c] - std::clamp(hit[c], m[c], M[c]);
        d2 += off * off;
      }
      score = std::max(score, d2);
    }
    if (score < bestScore) {
      bestScore = score;
      best = plane;
    }
  }
  if (best < 0) return false;
  for (int i = 0; i < 3; ++i) k[i] = e[best] / normals[best].Dot(a[i]);
  return true;
}

} // namespace

void qzGenericHull::ProjectMeshOntoDepthMap(std::span<const tDepthView> views, const tConeHull& cone, qzTriMesh* mesh,
                                            const Wm4::Vector3<float>& boxMin, const Wm4::Vector3<float>& boxMax,
                                            float offset) {
  static const char* const operation = "qzGenericHull::ProjectMeshOntoDepthMap";
  if (!mesh || !mesh->getVertexBuffer() || !mesh->getIndexBuffer()) return;
  std::size_t d = 0;
  geometry::DepthProjection projections[6];
  if (!geometry::checkDepthCube(views, 0, operation, d, projections)) return;

  // Buffers whose data are not in memory are left alone: data loaded here
  // for the call would be freed again with the new positions.
  qzVertexBuffer* buffer = mesh->getVertexBuffer().get();
  const geometry::VertexView vertices(buffer);
  const geometry::IndexView indices(mesh->getIndexBuffer().get());
  if (vertices.count() == 0) return;

  const tPoint3 centre = toDouble(views[0].first->GetLocation());
  const tPoint3 axis = toDouble(cone.mAxis);
  const double threshold = 0.5 * std::cos(double(cone.mHalfAngle)) - 0.5;
  const double radius = cone.mRadius;
  std::vector<float> scale(std::size_t(vertices.count()), 1.0f);
  std::vector<tVector> cloud;
  cloud.reserve(kCloudCapacity);
  geometry::HullRandom random(kSampleSeed);

  const auto inCone = [&](const tPoint3& direction) {
    tPoint3 unit = direction;
    unit.Normalize();
    return unit.Dot(axis) >= threshold;
  };

  for (int t = 0; t + 3 <= indices.count(); t += 3) {
    int corner[3];
    if (!indices.read(t, 3, vertices, corner)) continue;
    const tPoint3 p[3] = {toDouble(vertices.position(corner[0])), toDouble(vertices.position(corner[1])),
                          toDouble(vertices.position(corner[2]))};
    const tPoint3 a[3] = {p[0] - centre, p[1] - centre, p[2] - centre};
    if (!inCone(a[0]) || !inCone(a[1]) || !inCone(a[2])) continue;
    for (const tPoint3& q : p) cloud.push_back(toFloat(q));

    // Solid angle of the triangle seen from the centre (Van Oosterom and
    // Strackee, 1983).
    const double l0 = a[0].Length(), l1 = a[1].Length(), l2 = a[2].Length();
    const double numerator = std::fabs(a[0].Dot(a[1].Cross(a[2])));
    const double denominator =
        l0 * l1 * l2 + a[0].Dot(a[1]) * l2 + a[0].Dot(a[2]) * l1 + a[1].Dot(a[2]) * l0;
    const double solidAngle = 2.0 * std::atan2(numerator, denominator);
    const double wanted = std::trunc(solidAngle * kSamplesPerSteradian);
    const std::size_t samples = wanted > 0 ? std::size_t(wanted) : 0;
    for (std::size_t k = 0; k < samples; ++k) {
      double u = random.next() / 32768.0;
      double v = random.next() / 32768.0;
      if (u + v > 1) {
        u = 1 - u;
        v = 1 - v;
      }
      const tPoint3 sample = p[0] * (1 - u - v) + p[1] * u + p[2] * v;
      const int view = viewOf(sample - centre);
      const geometry::DepthProjection& projection = projections[view];
      const tPoint3 ndc = projection.project(sample);
      if (!std::isfinite(ndc[0]) || !std::isfinite(ndc[1])) continue;
      const std::size_t column = pixelOf(ndc[0], d), row = pixelOf(ndc[1], d);
      tPoint3 w = projection.samplePoint(column, row, d, views[std::size_t(view)].second[column + row * d]);
      if (!inCone(w - centre)) continue;
      const double distance = (w - centre).Length();
      if (distance > radius) w = centre + (w - centre) * (radius / distance);
      cloud.push_back(toFloat(w));
    }

    // Three points are only this triangle's corners: they stay, and the
    // next triangle is fitted to a box that holds them too.
    if (cloud.size() < 4) continue;
    tVector lo = cloud[0], hi = cloud[0];
    for (const tVector& q : cloud)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], q[c]);
        hi[c] = std::max(hi[c], q[c]);
      }
    cloud.clear();
    double k[3];
    // No face in front of all three rays: the triangle is left as it is.
    if (!fitToBox(a, toDouble(lo) - centre, toDouble(hi) - centre, k)) continue;
    for (int i = 0; i < 3; ++i) {
      float& s = scale[std::size_t(corner[i])];
      if (std::isfinite(k[i])) s = std::max(s, float(k[i]));
    }
  }

  for (int v = 0; v < vertices.count(); ++v) {
    const tPoint3 p = toDouble(vertices.position(v));
    const double length = (p - centre).Length();
    tPoint3 moved = p;
    if (length > 0) {
      moved = centre + (p - centre) * (double(scale[std::size_t(v)]) + double(offset) / length);
      if (!std::isfinite(moved[0]) || !std::isfinite(moved[1]) || !std::isfinite(moved[2])) moved = p;
    }
    tVector result = toFloat(moved);
    for (int c = 0; c < 3; ++c) result[c] = std::clamp(result[c], boxMin[c], boxMax[c]);
    vertices.setPosition(v, result);
  }
  geometry::dropGPUCopy(buffer);
}

} // namespace qz
