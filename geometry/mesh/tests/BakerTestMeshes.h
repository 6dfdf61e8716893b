#pragma once

// Meshes with texture coordinates for the texture tools' tests.

#include "MeshProcessingTestMeshes.h"

#include <Wm4/Vector2.h>

#include <vector>

namespace bakertest {

using tVector2f = Wm4::Vector2<float>;

/// Positions, normals, tangents and texture set 0 of two channels.
inline qz::qzAttributes texturedLayout() {
  qz::qzAttributes layout = meshtest::positionsOnly();
  layout.SetNormalChannels(3);
  layout.SetTangentChannels(3);
  layout.SetTCoordChannels(0, 2);
  return layout;
}

/// A mesh of the positions and triangles with texture point uv[i] on vertex
/// i and every normal n, every tangent (1, 0, 0).
inline qz::qzPointer<qz::qzTriMesh> texturedMesh(const std::vector<meshtest::tVector3f>& positions,
                                                 const meshtest::tTriangles& triangles,
                                                 const std::vector<tVector2f>& uv,
                                                 meshtest::tVector3f n = {0.0f, 0.0f, 1.0f}) {
  qz::qzPointer<qz::qzTriMesh> mesh = meshtest::makeMesh(positions, triangles, texturedLayout());
  qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
    vertices.TCoord2(0, i) = uv[std::size_t(i)];
    vertices.Normal3(i) = n;
    vertices.Tangent3(i) = meshtest::tVector3f(1.0f, 0.0f, 0.0f);
  }
  return mesh;
}

/// The square [x0, x1] x [y0, y1] at height z as two triangles facing +z,
/// its texture points the given square of texture space.
inline qz::qzPointer<qz::qzTriMesh> flatSquare(float x0, float x1, float y0, float y1, float z,
                                               tVector2f uv0, tVector2f uv1) {
  return texturedMesh({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{0, 1, 2}, {0, 2, 3}},
                      {{uv0[0], uv0[1]}, {uv1[0], uv0[1]}, {uv1[0], uv1[1]}, {uv0[0], uv1[1]}});
}

} // namespace bakertest
