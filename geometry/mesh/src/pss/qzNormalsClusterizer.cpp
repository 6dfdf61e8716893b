/*
 * Spreads directions evenly over the unit sphere and sorts weighted samples into the cluster whose
 * direction is closest to their normal. initClusters places one half by repulsion and mirrors it
 * through the origin for the other. pushSample only adds up sums, so a reader has to divide them
 * by weightSum to get means. toVertexBuffer exports the directions as points with normals.
 */
#include <qzMeshLib/qzPointSetSurface.h>

#include "../core/qzRandomDraw.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>

using tVector = Wm4::Vector3<float>;
using tClusterizer = qzPointSetSurface::NormalsClusterizer;

namespace {

float seedCoordinate() { return float(qz::impl::randomDraw()) / float(qz::impl::kRandomDrawMax) - 0.5f; }

/// The unit tangent at v pointing away from u.
tVector tangentAway(const tVector& v, const tVector& u) {
  const tVector d = v - u;
  tVector t = d - v * d.Dot(v);
  SafeNormalize(t);
  return t;
}

} // namespace

tClusterizer::NormalsClusterizer(unsigned count, bool initialise) : mClusters(count) {
  if (initialise) initClusters(1000);
}

void tClusterizer::initClusters(unsigned iterations) {
  const unsigned c = unsigned(mClusters.size());
  // Rounds half the count down to a multiple of 4, but at least 4: 128 gives h 64 and 128
  // clusters, 10 gives h 4 and 8 clusters.
  const unsigned h = std::max(c / 2, 4u) / 4 * 4;
  mClusters.resize(2 * h);
  for (unsigned b = 0; b < h / 4; ++b) {
    // Separate statements fix the order of the draws, which C++ leaves open for the arguments of
    // one constructor call.
    const float z = seedCoordinate();
    const float y = seedCoordinate();
    const float x = seedCoordinate();
    tVector seed(x, y, z);
    SafeNormalize(seed);
    mClusters[4 * b].direction = seed;
    mClusters[4 * b + 1].direction = tVector(-seed[0], seed[1], seed[2]);
    mClusters[4 * b + 2].direction = tVector(seed[0], -seed[1], seed[2]);
    mClusters[4 * b + 3].direction = tVector(-seed[0], -seed[1], seed[2]);
  }
  std::vector<tVector> forces(h);
  const float base = 1.0f / std::sqrt(float(2 * h));
  for (unsigned j = 0; j < iterations; ++j) {
    // One round has no decay to spread over: it takes the longest step.
    const float decay = iterations > 1 ? std::exp(-3.0f * float(j) / float(iterations - 1)) : 1.0f;
    // The step limit falls from base to about 0.145 of it; with h 64 that is from 0.088 to 0.013.
    const float step = (0.9f * decay + 0.1f) * base;
    std::fill(forces.begin(), forces.end(), tVector(0.0f, 0.0f, 0.0f));
    for (unsigned a = 0; a < h; ++a)
      for (unsigned m = a + 1; m < h; ++m) {
        const tVector& u = mClusters[a].direction;
        const tVector& v = mClusters[m].direction;
        // Rounding can push the dot product of unit vectors just past 1, where acos would return
        // NaN.
        const float dot = std::clamp(u.Dot(v), -1.0f, 1.0f);
        const float theta = std::acos(dot), opposite = std::acos(-dot);
        const float H = (a % 4 == m % 4) ? 4.0f : 1.0f;
        // The second term repels from the antipode, which becomes a cluster too; at right angles
        // both cancel and F is 0. The 0.01 keeps the force finite for coinciding directions.
        const float F = H / (theta * theta + 0.01f) - H / (opposite * opposite + 0.01f);
        forces[m] += F * tangentAway(v, u);
        forces[a] += F * tangentAway(u, v);
      }
    // Directions move only after the forces of the whole round are summed, so no pair sees a
    // half-updated set.
    for (unsigned a = 0; a < h; ++a) {
      tVector force = forces[a];
      const float length = force.Length();
      if (length > step) force *= step / length;
      tVector moved = mClusters[a].direction + force;
      SafeNormalize(moved);
      mClusters[a].direction = moved;
    }
  }
  for (unsigned a = 0; a < h; ++a) mClusters[h + a].direction = -mClusters[a].direction;
}

// Ties go to the first cluster, and a zero normal lands in cluster 0, as its dot product of 0
// beats the starting -1 there.
void tClusterizer::pushSample(const tVector& n, float b, float w, const tVector& p) {
  if (mClusters.empty()) return;
  std::size_t best = 0;
  float bestDot = -1.0f;
  for (std::size_t i = 0; i < mClusters.size(); ++i) {
    const float dot = mClusters[i].direction.Dot(n);
    if (dot > bestDot) {
      bestDot = dot;
      best = i;
    }
  }
  tNormalCluster& cluster = mClusters[best];
  ++cluster.noSamples;
  cluster.normalSum += w * n;
  cluster.offsetSum += w * b;
  cluster.positionSum += w * p;
  cluster.weightSum += w;
}

qz::qzVertexBuffer* tClusterizer::toVertexBuffer() const {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, int(mClusters.size()));
  for (std::size_t i = 0; i < mClusters.size(); ++i) {
    vertices->Position3(int(i)) = mClusters[i].direction;
    vertices->Normal3(int(i)) = mClusters[i].direction;
  }
  return vertices;
}
