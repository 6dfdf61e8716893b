#pragma once

// How the mesh harnesses read a triangle mesh from their input: vertices of
// three little-endian floats, then triangles of three index bytes (so that
// indices up to 255 may name no vertex), stored as 16-bit or 32-bit indices.

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace meshfuzz {

inline float readFloat(const std::uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

/// The mesh of noVertices vertices from data + at and up to maxTriangles
/// triangles after them, in the given layout (other channels zero); null
/// when the input is too short for the vertices.
inline qz::qzPointer<qz::qzTriMesh> readMesh(const std::uint8_t* data, std::size_t size, std::size_t at,
                                             std::uint32_t noVertices, std::uint32_t maxTriangles, bool shortIndices,
                                             const qz::qzAttributes& layout) {
  if (size < at + 12 * std::size_t(noVertices)) return nullptr;
  qz::qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, int(noVertices)));
  for (std::uint32_t v = 0; v < noVertices; ++v, at += 12)
    vertices->Position3(int(v)) =
        Wm4::Vector3<float>(readFloat(data + at), readFloat(data + at + 4), readFloat(data + at + 8));
  const std::uint32_t noTriangles = std::uint32_t(std::min<std::size_t>((size - at) / 3, maxTriangles));
  qz::qzPointer<qz::qzIndexBuffer> indices(new qz::qzIndexBuffer(
      int(3 * noTriangles), shortIndices ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32));
  for (std::uint32_t i = 0; i < 3 * noTriangles; ++i) {
    if (shortIndices)
      indices->GetShortData()[i] = data[at + i];
    else
      (*indices)[int(i)] = data[at + i];
  }
  return new qz::qzTriMesh(vertices.get(), indices.get());
}

} // namespace meshfuzz
