#pragma once

// Meshes and trees for the collision tests: triangle soups built in code,
// and the leaves of a bounding-volume tree in depth-first order.

#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzBoundingVolumeTree.h>
#include <qzSceneGraph/qzGeometry.h>

#include <array>
#include <string>
#include <vector>

namespace qztest {

using tTriangle = std::array<tVec, 3>;

/// One geometry whose triangles have vertices of their own, in order.
inline qz::qzGeometry* soup(const std::vector<tTriangle>& triangles, const std::string& name = "") {
  std::vector<tVec> positions;
  std::vector<int> indices;
  for (const tTriangle& triangle : triangles)
    for (const tVec& corner : triangle) {
      indices.push_back(int(positions.size()));
      positions.push_back(corner);
    }
  auto* geometry = new qz::qzGeometry(vertexBuffer(positions), indexBuffer(indices));
  geometry->SetName(name);
  return geometry;
}

/// A square of side 2 * half in the plane z = 0 centred on the origin, as
/// two triangles facing +Z.
inline std::vector<tTriangle> square(float half) {
  return {tTriangle{tVec(-half, -half, 0), tVec(half, -half, 0), tVec(half, half, 0)},
          tTriangle{tVec(-half, -half, 0), tVec(half, half, 0), tVec(-half, half, 0)}};
}

/// The triangle lists of the leaves, depth first, left before right.
inline void collectLeaves(const qz::qzBoundingVolumeTree* node, std::vector<std::vector<int>>& leaves) {
  if (!node) return;
  if (node->IsLeafNode()) {
    leaves.emplace_back(node->GetTriangles(), node->GetTriangles() + node->GetTriangleQuantity());
    return;
  }
  collectLeaves(node->GetLChild(), leaves);
  collectLeaves(node->GetRChild(), leaves);
}

inline std::vector<std::vector<int>> leavesOf(const qz::qzBoundingVolumeTree& tree) {
  std::vector<std::vector<int>> leaves;
  collectLeaves(&tree, leaves);
  return leaves;
}

} // namespace qztest
