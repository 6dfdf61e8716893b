#pragma once

// Triangle meshes made in code for the tests of the libraries that read
// meshes: positions only, 32-bit indices, three per triangle. The tests
// link the scene graph.

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qztest {

/// A new mesh holding the positions and the indices as given (an index need
/// not name a vertex: tests of broken input rely on it).
inline qz::qzPointer<qz::qzTriMesh> makeTriMesh(const std::vector<Wm4::Vector3<float>>& positions,
                                                const std::vector<std::int32_t>& indices) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, int(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) vertices->Position3(int(i)) = positions[i];
  auto* indexBuffer = new qz::qzIndexBuffer(int(indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) (*indexBuffer)[int(i)] = indices[i];
  return new qz::qzTriMesh(vertices, indexBuffer);
}

/// The node "grid" holding the geometry "surface": side x side vertices at
/// (spacing x, spacing y, sin(0.01 x y)), two triangles per cell (about a
/// million for a side of 708), normals (0, 0, 1) when asked.
inline qz::qzPointer<qz::qzNode> makeGridScene(int side, bool normals, float spacing = 1.0f) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  if (normals) attributes.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, side * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int v = y * side + x;
      vertices->Position3(v) =
          Wm4::Vector3<float>(spacing * float(x), spacing * float(y), std::sin(0.01f * float(x * y)));
      if (normals) vertices->Normal3(v) = Wm4::Vector3<float>(0, 0, 1);
    }
  const int quads = (side - 1) * (side - 1);
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(6 * quads, qz::qzIndexBuffer::IBT_32);
  int at = 0;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      for (const int i : {a, b, d, a, d, c}) (*indices)[at++] = i;
    }
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  root->SetName("grid");
  qz::qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(vertices, indices);
  geometry->SetName("surface");
  root->attachChild(geometry);
  return root;
}

/// The side of the benchmarks' grids: QZ_BENCH_GRID, else 708.
inline int benchGridSide() {
  const char* side = std::getenv("QZ_BENCH_GRID");
  return side && std::atoi(side) > 1 ? std::atoi(side) : 708;
}

} // namespace qztest
