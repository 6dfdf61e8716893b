#pragma once

// An indexed triangle mesh read from fuzzer bytes, shared by the harnesses
// over meshes: a flags byte (bit 0: 16-bit indices), a vertex-count byte
// (modulo 64), the vertices' floats, then raw index values (at most 3 x 2048).

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bvhfuzz {

struct FuzzMesh {
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;
};

/// False when the bytes are too short for their vertex count. data and size
/// are advanced past what was read.
inline bool readMesh(const std::uint8_t*& data, std::size_t& size, FuzzMesh& mesh) {
  if (size < 2) return false;
  const bool narrow = (data[0] & 1) != 0;
  const int vertexCount = data[1] % 64;
  data += 2;
  size -= 2;
  const std::size_t vertexBytes = std::size_t(vertexCount) * 3 * sizeof(float);
  if (size < vertexBytes) return false;

  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  mesh.vertices = new qz::qzVertexBuffer(attributes, vertexCount);
  for (int v = 0; v < vertexCount; ++v) {
    float p[3];
    std::memcpy(p, data + std::size_t(v) * sizeof(p), sizeof(p));
    mesh.vertices->Position3(v) = Wm4::Vector3<float>(p[0], p[1], p[2]);
  }
  data += vertexBytes;
  size -= vertexBytes;
  const std::size_t width = narrow ? 2 : 4;
  const int indexCount = int(std::min<std::size_t>(size / width, 3 * 2048));
  mesh.indices = new qz::qzIndexBuffer(indexCount, narrow ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < indexCount; ++i) {
    if (narrow) {
      std::memcpy(mesh.indices->GetShortData() + i, data + std::size_t(i) * width, width);
    } else {
      std::int32_t value;
      std::memcpy(&value, data + std::size_t(i) * width, width);
      (*mesh.indices)[i] = value;
    }
  }
  data += std::size_t(indexCount) * width;
  size -= std::size_t(indexCount) * width;
  return true;
}

} // namespace bvhfuzz
