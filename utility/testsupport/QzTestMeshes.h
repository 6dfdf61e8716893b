#pragma once

// Triangle meshes made in code for the tests of the libraries that read
// meshes: positions only, 32-bit indices, three per triangle. The tests
// link the scene graph.

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cstdint>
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

} // namespace qztest
