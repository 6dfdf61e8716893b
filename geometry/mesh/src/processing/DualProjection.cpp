// Moving the vertices so that the mesh fits one target point a triangle:
// onto the target planes of each vertex's triangles, or by one sparse solve
// that puts every triangle's centroid on its target.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzTriangleList.h"

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>

#include <array>
#include <cmath>
#include <iostream>
#include <utility>

using tVector3f = Wm4::Vector3<float>;

namespace {

bool hasTargets(const char* operation, std::size_t count, std::uint32_t triangles) {
  if (count == triangles) return true;
  std::cout << operation << ": " << count << " targets for " << triangles << " triangles" << std::endl;
  return false;
}

} // namespace

// Each vertex is solved on its own: it goes to the point that best meets, in least squares, the
// planes through its triangles' targets. The old positions are not read, only the connectivity,
// targets and normals. Both size checks come before the first write, so a mismatch leaves the mesh
// as it was.
void qzMeshProcessing::DualProjection(qz::qzTriMesh& mesh, const std::vector<tVector3f>& targets,
                                      const std::vector<tVector3f>& normals) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "DualProjection", list)) return;
  if (!hasTargets("DualProjection", targets.size(), list.triangles) ||
      !hasTargets("DualProjection", normals.size(), list.triangles))
    return;
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t* corners = list.corners;

  // The mean target of each vertex's triangles is the origin of its fit. Corner k belongs to
  // triangle k / 3, so corner 7 adds the target of triangle 2.
  std::vector<tVector3f> means(list.vertices, tVector3f(0.0f, 0.0f, 0.0f));
  std::vector<std::uint32_t> counts(list.vertices, 0);
  for (std::uint32_t k = 0; k < 3 * list.triangles; ++k) {
    means[corners[k]] += targets[k / 3];
    ++counts[corners[k]];
  }
  for (std::uint32_t v = 0; v < list.vertices; ++v)
    if (counts[v] > 0) means[v] = means[v] * (1.0f / float(counts[v]));

  // Per vertex the upper triangle of sum n n^T and the vector sum n (n . (q - m)).
  std::vector<std::array<float, 6>> matrices(list.vertices, std::array<float, 6>{});
  std::vector<tVector3f> rhs(list.vertices, tVector3f(0.0f, 0.0f, 0.0f));
  for (std::uint32_t k = 0; k < 3 * list.triangles; ++k) {
    const std::uint32_t v = corners[k];
    const tVector3f& n = normals[k / 3];
    auto& a = matrices[v];
    a[0] += n[0] * n[0];
    a[1] += n[0] * n[1];
    a[2] += n[0] * n[2];
    a[3] += n[1] * n[1];
    a[4] += n[1] * n[2];
    a[5] += n[2] * n[2];
    // Measured from the mean, the offset is zero in any direction the planes leave open, which
    // keeps the vertex near its targets there.
    rhs[v] += n * n.Dot(targets[k / 3] - means[v]);
  }

  for (std::uint32_t v = 0; v < list.vertices; ++v) {
    if (counts[v] == 0) continue; // no triangle: nothing to fit
    const auto& a = matrices[v];
    Wm4::Eigen<float> eigen(3);
    eigen(0, 0) = a[0];
    eigen(0, 1) = eigen(1, 0) = a[1];
    eigen(0, 2) = eigen(2, 0) = a[2];
    eigen(1, 1) = a[3];
    eigen(1, 2) = eigen(2, 1) = a[4];
    eigen(2, 2) = a[5];
    eigen.EigenStuff3();
    float values[3];
    tVector3f directions[3];
    for (int i = 0; i < 3; ++i) {
      values[i] = eigen.GetEigenvalue(i);
      directions[i] = eigen.GetEigenvector3(i);
      SafeNormalize(directions[i]);
    }
    // Increasing magnitude.
    for (const auto [i, j] : {std::pair(0, 1), std::pair(1, 2), std::pair(0, 1)})
      if (std::fabs(values[i]) > std::fabs(values[j])) {
        // Value and direction swap together, so each pair stays matched. Values 5, 3, 1 become 3,
        // 5, 1, then 3, 1, 5, then 1, 3, 5.
        std::swap(values[i], values[j]);
        std::swap(directions[i], directions[j]);
      }
    // Zero normals give a zero matrix: no plane to meet, the vertex stays.
    if (!(std::fabs(values[2]) > 0.0f)) continue;
    // Directions weaker than a tenth of the strongest are left out, as dividing by their tiny
    // eigenvalues would throw the vertex far away. Six triangles with normal (0, 0, 1) give
    // eigenvalues 0, 0, 6 and a threshold of 0.6: only z is fitted, while x and y stay at the
    // mean.
    const float threshold = 0.1f * std::fabs(values[2]);
    tVector3f x = directions[2] * (directions[2].Dot(rhs[v]) / values[2]);
    for (int i = 1; i >= 0; --i)
      if (std::fabs(values[i]) > threshold) x += directions[i] * (directions[i].Dot(rhs[v]) / values[i]);
    vertices.Position3(int(v)) = means[v] + x;
  }
}

// Minimises the sum over the triangles of |a + b + c - 3q|^2, with a, b, c the corner positions
// and q the target. All vertices are solved together, coordinate k of vertex v being unknown 3v +
// k.
void qzMeshProcessing::DualProjection(qz::qzTriMesh& mesh, const std::vector<tVector3f>& targets) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "DualProjection", list)) return;
  if (!hasTargets("DualProjection", targets.size(), list.triangles)) return;
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t unknowns = 3 * list.vertices;
  qzSparseCholesky<float>::tMapMatrix matrix(unknowns, unknowns);
  std::vector<float> rhs(unknowns, 0.0f);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t* c = list.corners + 3 * t;
    for (std::uint32_t k = 0; k < 3; ++k)
      for (std::uint32_t a = 0; a < 3; ++a) {
        const std::uint32_t row = 3 * c[a] + k;
        // The derivative of a triangle's term by one corner is 2(a + b + c) - 6q, hence 2 in the
        // matrix and 6 on the right. Coordinates never mix: for corners 0, 1, 2 and k = 1, rows 1,
        // 4, 7 get entries in columns 1, 4, 7 only.
        for (std::uint32_t b = 0; b < 3; ++b) matrix.row(row)[3 * c[b] + k] += 2.0f;
        rhs[row] += 6.0f * targets[t][int(k)];
      }
  }
  std::cout << "matrix built" << std::endl;
  {
    qzSparseCholesky<float> solver(unknowns);
    // If the factorization fails, the positions stay unchanged, though the closing message is
    // still printed.
    if (solver.factorize(matrix, nullptr)) {
      std::cout << "init done, solving" << std::endl;
      // The solution replaces the right-hand side in place and is read back from rhs, three floats
      // a vertex.
      solver.solve(rhs);
      for (std::uint32_t v = 0; v < list.vertices; ++v)
        vertices.Position3(int(v)) = tVector3f(rhs[3 * v], rhs[3 * v + 1], rhs[3 * v + 2]);
    }
  }
  std::cout << "done" << std::endl;
}
