// Fitting a mesh back onto a point-set surface: triangle centres are
// projected, triangle normals follow the gradient, vertices move to the
// feature-weighted mean of their triangles' centres, and optionally to the
// least-squares meeting point of their triangles' tangent planes.

#include <qzMeshLib/qzPointSetSurface.h>

#include <qzMeshLib/SafeNormalize.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <Wm4/Eigen.h>
#include <Wm4/Matrix3.h>

#include "core/qzMeshTriangles.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using tVector3f = Wm4::Vector3<float>;

tVector3f unit(tVector3f v) {
  SafeNormalize(v);
  return v;
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}

} // namespace

// Changes the vertex positions in place and leaves the triangles alone, so the adjacency is built
// once. Each of three passes projects the centres, updates the normals and then moves the
// vertices; a last projection prepares the optional plane solve. Triangles not marked valid are
// skipped throughout.
void qzPointSetSurface::dualMeshOptimizeFit(qz::qzTriMesh* mesh, bool solveVertexQEF) const {
  if (!mesh || !mesh->getVertexBuffer()) return;
  const qz::meshlib::tMeshTriangles triangles(*mesh);
  const std::uint32_t T = triangles.count(), V = triangles.vertices;
  qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  const auto position = [&](std::uint32_t t, int k) -> tVector3f {
    return vertices.Position3(int(triangles.corners[t][std::size_t(k)]));
  };

  // 1. Adjacency: the triangles of each vertex, the edge neighbours of each
  // triangle (once per shared edge).
  std::vector<std::vector<std::uint32_t>> vertexTriangles(V), neighbours(T);
  for (std::uint32_t t = 0; t < T; ++t)
    if (triangles.valid[t])
      for (const std::uint32_t v : triangles.corners[t]) vertexTriangles[v].push_back(t);
  for (std::uint32_t t = 0; t < T; ++t) {
    if (!triangles.valid[t]) continue;
    const auto [a, b, c] = triangles.corners[t];
    // The triangles around a cover the edges ab and ac, the loop after this one covers bc. For t =
    // (0, 1, 2), the triangle (0, 2, 3) is found around vertex 0 and again in the list of vertex
    // 2, so it is entered once; a triangle sharing two edges is entered twice and counts twice in
    // the weights.
    for (const std::uint32_t u : vertexTriangles[a]) {
      if (u == t) continue;
      if (contains(vertexTriangles[b], u)) neighbours[t].push_back(u);
      if (contains(vertexTriangles[c], u)) neighbours[t].push_back(u);
    }
    for (const std::uint32_t u : vertexTriangles[b])
      if (u != t && contains(vertexTriangles[c], u)) neighbours[t].push_back(u);
  }

  // 2. Normals of the mesh as it is.
  std::vector<tVector3f> centres(T, tVector3f(0, 0, 0)), normals(T, tVector3f(0, 0, 0));
  for (std::uint32_t t = 0; t < T; ++t)
    if (triangles.valid[t])
      normals[t] = unit((position(t, 1) - position(t, 0)).Cross(position(t, 2) - position(t, 0)));

  // The notifier directly: the fit is const on the surface.
  if (mProgressNotifier) mProgressNotifier->resetNotifier();
  // At least 1, so a single triangle does not divide by zero.
  const float steps = float(std::max(T, 2u) - 1u);
  // Projects all centres from the current vertices, then renews the normals at the new centres.
  // The positions are only read, so the order of the triangles does not matter.
  const auto projectAndOrient = [&](float start, float end) {
    for (std::uint32_t i = 0; i < T; ++i) {
      if (mProgressNotifier) mProgressNotifier->setCurrentStepProgress(double(start + float(i) / steps * (end - start)));
      if (!triangles.valid[i]) continue;
      const tVector3f p0 = position(i, 0), p1 = position(i, 1), p2 = position(i, 2);
      const tVector3f c = (p0 + p1 + p2) * 0.33333334f;
      const tVector3f q = projectOntoSurface(c, &normals[i], 5);
      const float meanEdge = ((p1 - p0).Length() + (p2 - p1).Length() + (p0 - p2).Length()) / 3.0f;
      // A projection that lands more than ten mean edge lengths away is taken as failed and the
      // plain centre kept: with a mean edge of 0.2 the limit is 2. This also drops the zero vector
      // qzAPSSSurface returns for an unsupported point, provided the centre is that far from the
      // origin.
      centres[i] = (q - c).Length() > 10.0f * meanEdge ? c : q;
    }
    for (std::uint32_t i = 0; i < T; ++i) {
      if (!triangles.valid[i]) continue;
      const tVector3f g = computeGradient(centres[i]);
      if (g.SquaredLength() > 0.1f) {
        normals[i] = g;
        continue;
      }
      // Where the gradient is weak, the triangle's own normal stands in. The length of m is the
      // sine of the angle at corner 0; at 0.1 or less, about 6 degrees from 0 or 180, the
      // direction is unreliable and the previous normal stays.
      const tVector3f m = unit(position(i, 0) - position(i, 1)).Cross(unit(position(i, 0) - position(i, 2)));
      if (m.Length() > 0.1f) normals[i] = unit(m);
    }
  };

  std::vector<float> weights(T, 0.0f);
  for (int pass = 0; pass < 3; ++pass) {
    projectAndOrient(0.25f * float(pass), 0.25f * float(pass + 1));
    for (std::uint32_t t = 0; t < T; ++t) {
      float bend = 0.0f;
      for (const std::uint32_t u : neighbours[t]) bend += std::acos(std::clamp(normals[t].Dot(normals[u]), -1.0f, 1.0f));
      // A triangle in a flat region weighs 1; a single neighbour at a right angle raises that to 1
      // + 3 * 1.571 = 5.71, which draws vertices towards sharp features.
      weights[t] = 1.0f + 3.0f * bend;
    }
    // A vertex that no triangle uses stays where it is.
    for (std::uint32_t v = 0; v < V; ++v) {
      if (vertexTriangles[v].empty()) continue;
      tVector3f sum(0, 0, 0);
      float total = 0.0f;
      for (const std::uint32_t t : vertexTriangles[v]) {
        sum += centres[t] * weights[t];
        total += weights[t];
      }
      // Weights are at least 1, so total is not zero. The centres are fixed for this pass, so
      // moving one vertex does not affect the next.
      vertices.Position3(int(v)) = sum / total;
    }
  }
  // The vertices have moved since the last projection, and the solve below needs centres and
  // normals that match them.
  projectAndOrient(0.75f, 1.0f);
  if (!solveVertexQEF) return;

  const bool writeNormals = vertices.GetAttributes().GetNormalChannels() >= 3;
  for (std::uint32_t v = 0; v < V; ++v) {
    const std::vector<std::uint32_t>& around = vertexTriangles[v];
    if (around.empty()) continue;
    tVector3f mean(0, 0, 0);
    for (const std::uint32_t t : around) mean += centres[t];
    mean = mean / float(around.size());
    // A sums n n^T and r sums n (n.(centre - mean)), so A (x - mean) = r places x nearest to all
    // tangent planes in the least-squares sense. Working relative to the mean lets directions the
    // planes do not fix stay at the mean.
    Wm4::Matrix3<float> A(true);
    tVector3f r(0, 0, 0);
    for (const std::uint32_t t : around) {
      const tVector3f& n = normals[t];
      A += Wm4::Matrix3<float>(n[0] * n[0], n[0] * n[1], n[0] * n[2], n[1] * n[0], n[1] * n[1], n[1] * n[2],
                               n[2] * n[0], n[2] * n[1], n[2] * n[2]);
      r += n * n.Dot(centres[t] - mean);
    }
    Wm4::Eigen<float> eigen(A);
    eigen.EigenStuff3();
    std::pair<float, tVector3f> pairs[3];
    for (int j = 0; j < 3; ++j) {
      tVector3f e;
      eigen.GetEigenvector(j, e);
      SafeNormalize(e);
      pairs[j] = {eigen.GetEigenvalue(j), e};
    }
    const auto order = [&](int i, int j) {
      if (std::fabs(pairs[j].first) < std::fabs(pairs[i].first)) std::swap(pairs[i], pairs[j]);
    };
    // Three compare-and-swaps sort by absolute eigenvalue, smallest first: 3, 1, 2 becomes 1, 3, 2
    // and then 1, 2, 3.
    order(0, 1);
    order(1, 2);
    order(0, 1);
    tVector3f x = mean;
    const float largest = pairs[2].first;
    // All planes degenerate (A = 0): the vertex takes the mean of its centres.
    if (largest != 0.0f) {
      // Directions with less than a tenth of the largest eigenvalue are left out, as dividing by
      // such a value would throw the vertex far away. Six coplanar triangles with unit normals
      // give 0, 0 and 6, so the vertex moves only along the normal; a crease keeps two directions
      // and a corner three.
      const float threshold = 0.1f * std::fabs(largest);
      x += pairs[2].second * (pairs[2].second.Dot(r) / largest);
      for (int j = 0; j < 2; ++j)
        if (std::fabs(pairs[j].first) > threshold) x += pairs[j].second * (pairs[j].second.Dot(r) / pairs[j].first);
    }
    vertices.Position3(int(v)) = x;
    // Taken at the solved position, so the stored normal belongs to where the vertex now lies.
    if (writeNormals) vertices.Normal3(int(v)) = unit(computeGradient(x));
  }
}
