// Vertex normals that fit the face normals in the least-squares sense of
// linear finite elements: the surface's mass matrix against the integrals of
// the hat functions times the piecewise constant face normals, both scaled
// so that the smallest triangle weighs 1. The three components never couple.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzTriangleList.h"

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <iostream>
#include <limits>
#include <vector>

using tVector3f = Wm4::Vector3<float>;

void qzMeshProcessing::OptimizeMeshNormals(qz::qzTriMesh& mesh) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "OptimizeMeshNormals", list)) return;
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  if (!vertices.GetAttributes().HasNormal()) return;
  const std::uint32_t* corners = list.corners;
  const std::uint32_t unknowns = 3 * list.vertices;

  // Twice the areas; a triangle of zero area has no normal to fit and would
  // scale every weight by 1 / 0, so it takes no part.
  std::vector<tVector3f> crosses(list.triangles);
  std::vector<float> doubledAreas(list.triangles);
  float smallest = std::numeric_limits<float>::infinity();
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const tVector3f p0 = vertices.Position3(int(corners[3 * t]));
    crosses[t] = (vertices.Position3(int(corners[3 * t + 1])) - p0).Cross(vertices.Position3(int(corners[3 * t + 2])) - p0);
    doubledAreas[t] = crosses[t].Length();
    if (doubledAreas[t] > 0.0f) smallest = std::min(smallest, doubledAreas[t]);
  }

  qzSparseCholesky<double>::tMapMatrix matrix(unknowns, unknowns);
  std::vector<double> rhs(unknowns, 0.0);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    if (!(doubledAreas[t] > 0.0f)) continue;
    const tVector3f n = crosses[t] / doubledAreas[t];
    const float alpha = doubledAreas[t] / smallest;
    const float d = alpha / 6.0f, o = alpha / 12.0f, r = alpha / 3.0f;
    for (std::uint32_t k = 0; k < 3; ++k)
      for (std::uint32_t a = 0; a < 3; ++a) {
        const std::uint32_t row = 3 * corners[3 * t + a] + k;
        for (std::uint32_t b = 0; b < 3; ++b) matrix.row(row)[3 * corners[3 * t + b] + k] += double(a == b ? d : o);
        rhs[row] += double(r * n[int(k)]);
      }
  }
  std::cout << "matrix built" << std::endl;

  qzSparseCholesky<double> solver(unknowns);
  if (solver.factorize(matrix, nullptr)) {
    std::cout << "init done, solving" << std::endl;
    solver.solve(rhs);
    for (std::uint32_t i = 0; i < list.vertices; ++i) {
      tVector3f normal(static_cast<float>(rhs[3 * i]), static_cast<float>(rhs[3 * i + 1]),
                       static_cast<float>(rhs[3 * i + 2]));
      SafeNormalize(normal);
      vertices.Normal3(int(i)) = normal;
    }
  }
  std::cout << "done" << std::endl;
}
