#pragma once

// The vertex positions of a mesh for the distant-contact search, read
// straight from its vertex buffer: a mesh without a buffer, data or three
// position floats reads as no vertex.

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstring>
#include <vector>

inline std::vector<Wm4::Vector3<float>> distantContactsPositions(const qz::qzTriMesh* mesh) {
  std::vector<Wm4::Vector3<float>> positions;
  if (mesh == nullptr) return positions;
  const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  if (vertices == nullptr || vertices->getDataByte() == nullptr ||
      vertices->GetAttributes().GetPositionChannels() < 3 || vertices->GetVertexQuantity() <= 0)
    return positions;
  const std::byte* data = vertices->getDataByte() + vertices->GetAttributes().GetPositionOffsetByte();
  const std::size_t stride = std::size_t(vertices->GetVertexSizeByte());
  positions.resize(std::size_t(vertices->GetVertexQuantity()));
  for (std::size_t i = 0; i < positions.size(); ++i)
    std::memcpy(&positions[i][0], data + i * stride, 3 * sizeof(float));
  return positions;
}
