#pragma once

// How the texture tools read a vertex buffer: a group that the layout lacks
// (or holds with too few channels) reads as zeros, never as bytes at the
// missing group's offset, and texture positions become texel or pixel cells
// clamped into the grid.

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <cmath>
#include <cstdint>

namespace qz::meshlib {

/// Texture coordinates of `channel`: the first two components of a set of
/// two or more, (0, 0) otherwise.
inline Wm4::Vector2<float> texturePoint(const qz::qzVertexBuffer& vertices, unsigned channel,
                                        int vertex) {
  if (vertices.GetAttributes().GetTCoordChannels(int(channel)) < 2) return {0.0f, 0.0f};
  return vertices.TCoord2(int(channel), vertex);
}

inline Wm4::Vector3<float> normalOf(const qz::qzVertexBuffer& vertices, int vertex) {
  if (vertices.GetAttributes().GetNormalChannels() < 3) return {0.0f, 0.0f, 0.0f};
  return vertices.Normal3(vertex);
}

inline Wm4::Vector3<float> tangentOf(const qz::qzVertexBuffer& vertices, int vertex) {
  if (vertices.GetAttributes().GetTangentChannels() < 3) return {0.0f, 0.0f, 0.0f};
  return vertices.Tangent3(vertex);
}

/// Index k of a 16- or 32-bit index buffer.
inline int cornerOf(const qz::qzIndexBuffer& indices, int k) {
  if (indices.GetIndexType() == qz::qzIndexBuffer::IBT_16)
    return int(reinterpret_cast<const std::uint16_t*>(indices.getData())[k]);
  return int(indices[k]);
}

/// The cell trunc(scaled) + extra of a grid of `size` cells, clamped to
/// 0 .. size - 1; a NaN position gives cell 0. size must not be 0.
inline unsigned clampedCell(float scaled, unsigned size, int extra = 0) {
  if (!(scaled == scaled)) return 0;
  const double bounded = std::fmax(-1.0, std::fmin(double(scaled), double(size)));
  const long long cell = (long long)std::trunc(bounded) + extra;
  if (cell < 0) return 0;
  if (cell >= (long long)size) return size - 1;
  return unsigned(cell);
}

} // namespace qz::meshlib
