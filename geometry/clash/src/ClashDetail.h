#pragma once

// Helpers that the clash library's threads share.

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace clash::detail {

/// A clearance of 0 becomes the smallest positive float (the denormal of bit
/// pattern 1), so that "closer than the clearance" accepts exactly the
/// distance 0. This needs denormals kept, which the build does (no
/// flush-to-zero options).
inline float effectiveClearance(float clearance) {
  return clearance == 0.0f ? std::numeric_limits<float>::denorm_min() : clearance;
}

/// The triangles of one vertex buffer and triangle list, read in place:
/// triangle t has the corners at entries 3t, 3t + 1 and 3t + 2. Buffers
/// come from the caller's loader (over the network in the application), so
/// nothing is read before isValid has checked the layout, and every corner
/// is checked against the vertex count (see allIndicesValid for a check of
/// the whole list at once).
class TriangleSource {
public:
  TriangleSource(const qz::qzVertexBuffer* vertices, const qz::qzIndexBuffer* indices) {
    if (vertices == nullptr || indices == nullptr) return;
    if (vertices->GetAttributes().GetPositionChannels() < 3) return;
    if (vertices->GetVertexQuantity() > 0 && vertices->getDataByte() == nullptr) return;
    if (indices->GetIndexQuantity() > 0 && indices->getData() == nullptr) return;
    if (indices->GetIndexType() != qz::qzIndexBuffer::IBT_32 && indices->GetIndexType() != qz::qzIndexBuffer::IBT_16)
      return;
    mPositions = vertices->getDataByte() == nullptr
                     ? nullptr
                     : vertices->getDataByte() + vertices->GetAttributes().GetPositionOffsetByte();
    mStride = std::size_t(vertices->GetVertexSizeByte());
    mVertexCount = vertices->GetVertexQuantity() > 0 ? std::uint32_t(vertices->GetVertexQuantity()) : 0u;
    mWide = indices->GetIndexType() == qz::qzIndexBuffer::IBT_32 ? indices->getData() : nullptr;
    mShort = indices->GetIndexType() == qz::qzIndexBuffer::IBT_16 ? indices->GetShortData() : nullptr;
    mTriangleCount = indices->GetIndexQuantity() > 0 ? std::uint32_t(indices->GetIndexQuantity()) / 3u : 0u;
    mValid = true;
  }

  bool isValid() const { return mValid; }
  std::uint32_t getNoTriangles() const { return mTriangleCount; }
  std::uint32_t getNoVertices() const { return mVertexCount; }

  /// The vertex of corner k of triangle t; at or past the vertex count
  /// when the list names no such vertex (negative 32-bit entries included).
  std::uint32_t corner(std::uint32_t t, int k) const {
    const std::size_t i = std::size_t(t) * 3 + std::size_t(k);
    return mWide != nullptr ? std::uint32_t(mWide[i]) : std::uint32_t(mShort[i]);
  }

  /// Every triangle names vertices of the buffer.
  bool allIndicesValid() const {
    for (std::uint32_t t = 0; t < mTriangleCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (corner(t, k) >= mVertexCount) return false;
    return true;
  }

  /// False, leaving out untouched, for a triangle the list does not have or
  /// a corner that names no vertex.
  bool get(std::uint32_t t, Wm4::Vector3<float> (&out)[3]) const {
    if (t >= mTriangleCount) return false;
    std::uint32_t v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = corner(t, k);
      if (v[k] >= mVertexCount) return false;
    }
    for (int k = 0; k < 3; ++k) std::memcpy(&out[k][0], mPositions + std::size_t(v[k]) * mStride, 3 * sizeof(float));
    return true;
  }

private:
  const std::byte* mPositions = nullptr;
  std::size_t mStride = 0;
  std::uint32_t mVertexCount = 0;
  const std::int32_t* mWide = nullptr;
  const std::uint16_t* mShort = nullptr;
  std::uint32_t mTriangleCount = 0;
  bool mValid = false;
};

} // namespace clash::detail
