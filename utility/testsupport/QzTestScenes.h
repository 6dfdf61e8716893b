#pragma once

// Small scenes built in code for the drivers' tests: meshes of given
// positions and indices, the unit triangle, nodes with their children, and
// the deep chains that every walk of a scene must go through.

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qztest {

/// What a mesh carries besides its positions, and how.
struct MeshLayout {
  bool normals = false;
  bool textureCoordinates = false;
  int positionChannels = 3;
  qz::qzIndexBuffer::IndexBufferType indexType = qz::qzIndexBuffer::IBT_32;
};

/// A geometry of the positions (x, y, z per vertex; the first
/// positionChannels of each are stored) and indices as given (an index need
/// not name a vertex); normals (0, 0, 1) and texture coordinates (x, y) when
/// asked.
inline qz::qzPointer<qz::qzGeometry> makeMesh(const std::string& name, const std::vector<float>& xyz,
                                              const std::vector<std::int32_t>& indices, MeshLayout layout = {}) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(layout.positionChannels);
  if (layout.normals) attributes.SetNormalChannels(3);
  if (layout.textureCoordinates) attributes.SetTCoordChannels(0, 2);
  const int count = int(xyz.size() / 3);
  auto* vertices = new qz::qzVertexBuffer(attributes, count);
  for (int i = 0; i < count; ++i) {
    float* position = vertices->PositionTuple(i);
    for (int c = 0; c < std::min(layout.positionChannels, 3); ++c) position[c] = xyz[std::size_t(3 * i + c)];
    if (layout.normals) vertices->Normal3(i) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
    if (layout.textureCoordinates) vertices->TCoord2(0, i) = Wm4::Vector2<float>(xyz[3 * i], xyz[3 * i + 1]);
  }
  auto* indexBuffer = new qz::qzIndexBuffer(int(indices.size()), layout.indexType);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (layout.indexType == qz::qzIndexBuffer::IBT_16)
      indexBuffer->GetShortData()[i] = std::uint16_t(indices[i]);
    else
      (*indexBuffer)[int(i)] = indices[i];
  }
  qz::qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices, indexBuffer);
  mesh->SetName(name);
  return mesh;
}

/// The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
inline qz::qzPointer<qz::qzGeometry> triangle(const std::string& name, MeshLayout layout = {}) {
  return makeMesh(name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, layout);
}

inline qz::qzPointer<qz::qzNode> makeNode(const std::string& name, std::initializer_list<qz::qzSpatial*> children = {}) {
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName(name);
  for (qz::qzSpatial* child : children) node->attachChild(child);
  return node;
}

/// The levels of the deep-chain tests: a million, a fifth of that under the
/// sanitizers (each node costs several times more there); both far past
/// where a walk that recursed once per level would overflow the stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kDeepChainLevels = 200000;
#else
inline constexpr int kDeepChainLevels = 1000000;
#endif

/// Attaches `levels` plain nodes named `name` below `top`, each under the
/// one before; answers the lowest (`top` for none).
inline qz::qzNode* appendChain(qz::qzNode* top, int levels, const std::string& name = "level") {
  qz::qzNode* level = top;
  for (int i = 0; i < levels; ++i) {
    auto* next = new qz::qzNode();
    next->SetName(name);
    level->attachChild(next);
    level = next;
  }
  return level;
}

} // namespace qztest
