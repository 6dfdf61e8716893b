/*
 * Decides whether the surface inside a box varies too much for one octree cell.
 * hasHighVarianceInside sorts the samples that reach the box into normal clusters, averages each
 * cluster to a plane and looks for two planes that differ clearly in direction without forming a
 * simple crease. The cluster directions and the table of differing pairs are built once and
 * shared, while the sums are gathered in a local copy.
 */
#include <qzMeshLib/qzPointSetSurface.h>

#include "qzSupportWalk.h"

#include <qzCommonAddOns/qzBBox.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

using tVector = Wm4::Vector3<float>;
using tClusterizer = qzPointSetSurface::NormalsClusterizer;

namespace {

// Weighted mean of one cluster's tangent planes. The normal is not rescaled to unit length, so
// at() gives a distance only up to that factor, though its sign still tells the side.
struct tMeanPlane {
  tVector normal;
  float offset;
  tVector position;
  float at(const tVector& y) const { return normal.Dot(y) + offset; }
};

/// Two sheets form one convex or concave crease running through the box.
bool creasePasses(const tMeanPlane& one, const tMeanPlane& two, const qzBBox& box) {
  // Each sheet's mean position is tested against the other plane. Both behind means convex, both
  // in front concave, and opposite signs rule out a simple crease.
  const float e1 = one.at(two.position), e2 = two.at(one.position);
  if (e1 * e2 < 0.0f) return false;
  const bool convex = e1 < 0.0f;
  const auto combined = [&](const tVector& y) {
    return convex ? std::max(one.at(y), two.at(y)) : std::min(one.at(y), two.at(y));
  };
  const tVector& low = box.getMinPoint();
  const tVector& high = box.getMaxPoint();
  // The crease surface is sampled at the centre and the eight corners; if the values share one
  // sign, it is taken to miss the box.
  float lo = combined(box.getCenter()), hi = lo;
  for (int k = 0; k < 8; ++k) {
    const float value = combined(tVector(k & 1 ? high[0] : low[0], k & 2 ? high[1] : low[1], k & 4 ? high[2] : low[2]));
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  }
  if (hi * lo > 0.0f) return false;
  tVector d = one.normal.Cross(two.normal);
  const float length = d.Length();
  // Nearly parallel planes have no usable line of intersection, and d could not be normalised
  // reliably.
  if (length < 0.01f) return false;
  d /= length;
  // a * one.normal is the point of plane one nearest the origin; moving along m stays in that
  // plane until plane two is met. For z = 2 and x = 3, a is 2, m is (-1, 0, 0) and t is -3, giving
  // (3, 0, 2) on a line along y.
  const float a = -one.offset / one.normal.SquaredLength();
  const tVector m = one.normal.Cross(d);
  const float t = -(two.normal.Dot(a * one.normal) + two.offset) / two.normal.Dot(m);
  float tMin = -std::numeric_limits<float>::infinity(), tMax = std::numeric_limits<float>::infinity();
  return box.intersectRay(a * one.normal + t * m, d, tMin, tMax);
}

std::once_flag gClustersOnce;
const tClusterizer* gClusters = nullptr;
std::once_flag gOppositeOnce;
const std::vector<std::set<unsigned>>* gOpposite = nullptr;

} // namespace

// The count matters only in the first call of the process; later calls get the existing clusters
// whatever they ask for. Callers arriving during the build wait in call_once.
const tClusterizer& qzPointSetSurface::GetOrCreateNormalClusters(unsigned count) {
  // Built once per process and never freed: every later caller reads it.
  std::call_once(gClustersOnce, [count] {
    auto* clusters = new tClusterizer(count, false);
    clusters->initClusters(1000);
    gClusters = clusters;
  });
  return *gClusters;
}

const std::set<unsigned>& qzPointSetSurface::GetOppositeNormalClusters(unsigned index) {
  std::call_once(gOppositeOnce, [] {
    const std::vector<tNormalCluster>& clusters = GetOrCreateNormalClusters(128).mClusters;
    auto* table = new std::vector<std::set<unsigned>>(clusters.size());
    const float cos30 = std::cos(0.5235988f);
    // Pairs more than 30 degrees apart are entered in both directions, so a lookup works from
    // either cluster. No cluster is listed with itself.
    for (unsigned i = 0; i < clusters.size(); ++i)
      for (unsigned j = i + 1; j < clusters.size(); ++j)
        if (clusters[i].direction.Dot(clusters[j].direction) < cos30) {
          (*table)[i].insert(j);
          (*table)[j].insert(i);
        }
    gOpposite = table;
  });
  return (*gOpposite)[index];
}

bool qzPointSetSurface::hasHighVarianceInside(const qzBBox& box) const {
  // A copy, because pushSample adds to the sums and the shared clusters must stay empty for other
  // callers.
  tClusterizer clusters = GetOrCreateNormalClusters(128);
  unsigned samples = 0;
  const qz::meshlib::tSurfacePoints points(*mPointSet);
  if (points.bvh())
    qz::meshlib::walkMiniBVH(
        *points.bvh(), [&](const qzBBox& node) { return node.overlaps(box); },
        [&](unsigned first, unsigned count) {
          for (unsigned i = first; i < first + count; ++i) {
            const tVector p = points.position(i), n = points.normal(i);
            const float r = points.radius(i);
            if (!box.overlapsSphere(p, r * r)) continue;
            // n and b describe the sample's tangent plane; a sample whose ball reaches the box but
            // whose plane misses it is left out.
            const float b = -p.Dot(n);
            if (!box.overlapsPlane(n, b)) continue;
            // A point inside the box weighs 1, also at radius 0 (duplicated
            // samples), where d / r would be 0 / 0 and poison its cluster.
            const float d = (p - box.projectOntoBBox(p)).Length();
            clusters.pushSample(n, b, d > 0.0f ? WeightFunction(d / r) : 1.0f, p);
            ++samples;
          }
        });
  if (samples < 2) return false;
  const float ratio = mPointSet->getDensityToRadiusRatio();
  // Too many samples force a split whatever their normals: a ratio of 2 allows 120 and splits at
  // 121.
  if (samples > unsigned(std::floor(ratio * ratio * 30.0f))) return true;

  std::vector<unsigned> present;
  std::vector<tMeanPlane> planes(clusters.mClusters.size());
  for (unsigned i = 0; i < clusters.mClusters.size(); ++i) {
    const tNormalCluster& c = clusters.mClusters[i];
    // Clusters with three samples or fewer count as noise. Their planes entries stay unset, which
    // is harmless because only indices in present are read.
    if (c.noSamples <= 3) continue;
    planes[i] = {c.normalSum / c.weightSum, c.offsetSum / c.weightSum, c.positionSum / c.weightSum};
    if (box.overlapsPlane(planes[i].normal, planes[i].offset)) present.push_back(i);
  }
  for (std::size_t a = 0; a < present.size(); ++a) {
    const std::set<unsigned>& opposite = GetOppositeNormalClusters(present[a]);
    // Starting at a + 1 tests each pair once, which is enough because the table is symmetric. One
    // differing pair without a crease through the box settles the answer.
    for (std::size_t b = a + 1; b < present.size(); ++b)
      if (opposite.count(present[b]) && !creasePasses(planes[present[a]], planes[present[b]], box)) return true;
  }
  return false;
}
