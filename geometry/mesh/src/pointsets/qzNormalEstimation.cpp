// Normal estimation of an unoriented cloud in four phases:
//  1. a local fit per point over its three-ring in the neighbour graph (a
//     sphere, whose gradient is the unoriented normal, or a plane), whose
//     support radius is the ring's reach;
//  2. a signed consistency weight per neighbour edge: the agreement of both
//     normals with a sphere fitted around the edge's midpoint, negative when
//     one of them must be reversed, its magnitude the confidence;
//  3. greedy agglomeration in passes: every live cluster merges along its
//     strongest edge, preferring one towards a cluster of larger root, and
//     records whether the absorbed cluster flips; merged edge lists drop
//     inner edges and fold parallel ones, so lists shrink as clusters grow;
//  4. the recorded flips applied down each cluster tree, then rescaling.
// The fits and the merge lists use process-wide storage: not reentrant.

#include "qzMiniBVHImpl.h"
#include "qzNormalClusters.h"
#include "qzNormalEstimation.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kRingCapacity = 4096;

/// i / max(n - 1, 1): rises to 1 at the last of n elements, also for one.
double fraction(std::size_t i, std::size_t n) { return double(i) / double(n > 1 ? n - 1 : 1); }

Wm4::Vector3<float> position(const float* points, std::size_t stride, std::size_t i) {
  const float* p = points + i * stride;
  return Wm4::Vector3<float>(p[0], p[1], p[2]);
}

/// The unit gradient of the algebraic sphere u at p (zero when too short).
Wm4::Vector3<float> sphereGradient(const double* u, const Wm4::Vector3<float>& p) {
  Wm4::Vector3<float> g(float(2.0 * u[0] * p[0] + u[1]), float(2.0 * u[0] * p[1] + u[2]),
                        float(2.0 * u[0] * p[2] + u[3]));
  SafeNormalize(g);
  return g;
}

/// Sorts 64-bit keys ascending, least significant byte first, skipping the
/// bytes every key shares.
void radixSort(std::vector<std::uint64_t>& keys) {
  std::vector<std::uint64_t> other(keys.size());
  for (int d = 0; d < 8; ++d) {
    std::size_t histogram[256] = {};
    for (std::uint64_t k : keys) ++histogram[(k >> (8 * d)) & 0xFF];
    if (std::find(histogram, histogram + 256, keys.size()) != histogram + 256) continue;
    std::size_t offset = 0;
    for (std::size_t& h : histogram) offset += std::exchange(h, offset);
    for (std::uint64_t k : keys) other[histogram[(k >> (8 * d)) & 0xFF]++] = k;
    keys.swap(other);
  }
}


} // namespace

void qzPointSetProcessing::ComputeNormals(unsigned count, float* points, unsigned stride, float* normals,
                                          unsigned normalStride, float* radii, unsigned radiusStride,
                                          const qzMiniBVH& bvh, const KNN& knn, bool planeFits,
                                          qz::qzProgressNotifierInterface* notifier) {
  const auto progress = [notifier](double value) {
    if (notifier) notifier->setCurrentStepProgress(value);
  };
  if (notifier) notifier->resetNotifier();
  const auto neighbours = [&knn](std::size_t i) {
    const unsigned* list = knn.mNeighbours.get() + knn.mRanges[2 * i + 1];
    return std::make_pair(list, list + knn.mRanges[2 * i]);
  };

  // Phase 1: a fit over every point's three-ring.
  std::vector<std::uint32_t> ring;
  ring.reserve(kRingCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    progress(fraction(i, count));
    ring.assign(1, std::uint32_t(i));
    qz::meshlib::setMark(points + i * stride, true);
    std::size_t begin = 0;
    for (int round = 0; round < 3; ++round) {
      const std::size_t end = ring.size();
      for (std::size_t k = begin; k < end && ring.size() < kRingCapacity; ++k) {
        const auto [first, last] = neighbours(ring[k]);
        for (const unsigned* j = first; j != last && ring.size() < kRingCapacity; ++j) {
          float* q = points + std::size_t(*j) * stride;
          if (qz::meshlib::isMarked(q)) continue;
          qz::meshlib::setMark(q, true);
          ring.push_back(*j);
        }
      }
      begin = end;
    }
    float reach2 = 0.0f;
    for (std::uint32_t g : ring) qz::meshlib::setMark(points + std::size_t(g) * stride, false);
    const Wm4::Vector3<float> p = position(points, stride, i);
    for (std::uint32_t g : ring) reach2 = std::max(reach2, (position(points, stride, g) - p).SquaredLength());
    const float radius = std::sqrt(reach2);
    radii[i * radiusStride] = radius;

    Wm4::Vector3<float> normal(0.0f, 0.0f, 0.0f);
    const float location[3] = {p[0], p[1], p[2]};
    if (planeFits) {
      double plane[4], centroid[3];
      FitPlane(location, count, points, stride, radii, radiusStride, bvh, radius, plane, centroid, false);
      normal = Wm4::Vector3<float>(float(plane[0]), float(plane[1]), float(plane[2]));
    } else {
      double sphere[5], extra[3], energy;
      if (FitSphere(location, count, points, stride, radii, radiusStride, bvh, radius, sphere, extra, energy)) {
        normal = sphereGradient(sphere, p);
        if (qz::meshlib::startsReversed(std::uint32_t(i))) normal = -normal;
      }
    }
    float* n = normals + i * normalStride;
    n[0] = normal[0];
    n[1] = normal[1];
    n[2] = normal[2];
  }

  // Phase 2: the unique neighbour edges (a < b, ascending by (b, a)) and
  // their consistency weights.
  std::vector<std::uint64_t> records;
  records.reserve(knn.mNoNeighbours);
  for (std::size_t i = 0; i < count; ++i) {
    const auto [first, last] = neighbours(i);
    for (const unsigned* j = first; j != last; ++j) {
      // A point listed as its own neighbour (coincident points) is no edge.
      if (*j == i) continue;
      const std::uint32_t a = std::min(std::uint32_t(i), *j), b = std::max(std::uint32_t(i), *j);
      records.push_back((std::uint64_t(b) << 32) | a);
    }
  }
  radixSort(records);
  std::vector<qz::meshlib::ClusterEdge> edges;
  for (std::size_t m = 0; m < records.size(); ++m) {
    progress(fraction(m, records.size()));
    if (m > 0 && records[m] == records[m - 1]) continue;
    const std::uint32_t a = std::uint32_t(records[m]), b = std::uint32_t(records[m] >> 32);
    const Wm4::Vector3<float> pa = position(points, stride, a), pb = position(points, stride, b);
    const Wm4::Vector3<float> mid = 0.5f * (pa + pb);
    const float location[3] = {mid[0], mid[1], mid[2]};
    const double h = double((pa - pb).Length()) / 2.0 + std::max(radii[a * std::size_t(radiusStride)],
                                                                radii[b * std::size_t(radiusStride)]);
    double sphere[5], extra[3], energy;
    float weight = 0.0f;
    if (FitSphere(location, count, points, stride, radii, radiusStride, bvh, h, sphere, extra, energy)) {
      const float* na = normals + a * std::size_t(normalStride);
      const float* nb = normals + b * std::size_t(normalStride);
      const Wm4::Vector3<float> ga = sphereGradient(sphere, pa), gb = sphereGradient(sphere, pb);
      weight = (nb[0] * gb[0] + nb[1] * gb[1] + nb[2] * gb[2]) * (na[0] * ga[0] + na[1] * ga[1] + na[2] * ga[2]);
    }
    edges.push_back({a, b, weight});
  }

  // Phase 3: merging clusters in passes until a pass merges nothing.
  std::cout << "Merging clusters" << std::endl;
  qz::meshlib::Clusters clusters(count, edges);
  std::vector<std::uint32_t> live(count);
  for (std::size_t i = 0; i < count; ++i) live[i] = std::uint32_t(i);
  double base = 0.0, step = 0.5;
  for (;;) {
    const std::size_t before = live.size();
    for (std::size_t k = 0; k < live.size(); ++k) {
      progress(base + double(k) * step / double(before > 1 ? before - 1 : 1));
      if (clusters.isRoot(live[k])) clusters.mergeStrongest(live[k]);
    }
    live.erase(std::remove_if(live.begin(), live.end(), [&](std::uint32_t r) { return !clusters.isRoot(r); }),
               live.end());
    if (live.size() == before) break;
    base += step;
    step /= 2.0;
  }

  // Phase 4: flips down every cluster tree, then unit normals.
  for (std::uint32_t root : live) clusters.applyFlips(root, normals, normalStride);
  for (std::size_t i = 0; i < count; ++i) {
    progress(fraction(i, count));
    float* n = normals + i * normalStride;
    Wm4::Vector3<float> v(n[0], n[1], n[2]);
    SafeNormalize(v);
    n[0] = v[0];
    n[1] = v[1];
    n[2] = v[2];
  }
}
