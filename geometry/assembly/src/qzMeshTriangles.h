#pragma once

// The corner positions of a mesh's triangles for the proximity searches,
// read straight from its buffers. Meshes come from files and from the
// geometry stream: a triangle whose indices name no vertex, or a mesh whose
// buffers hold no data or no three position floats, reads as no triangle,
// and the searches leave it out rather than read outside an array.

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Triangle3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

/// A view of one mesh, made for one search (it reads the buffers as they
/// are when it is made; the mesh must outlive it and stay unchanged).
class qzMeshTriangles {
public:
  explicit qzMeshTriangles(const qz::qzTriMesh* mesh) {
    if (mesh == nullptr) return;
    const qz::qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
    const qz::qzIndexBuffer* indices = mesh->getIndexBuffer().get();
    if (vertices == nullptr || indices == nullptr || vertices->getDataByte() == nullptr ||
        vertices->GetAttributes().GetPositionChannels() < 3 || vertices->GetVertexQuantity() <= 0 ||
        indices->GetIndexQuantity() < 3)
      return;
    if (indices->GetIndexType() == qz::qzIndexBuffer::IBT_32)
      mWide = indices->getData();
    else if (indices->GetIndexType() == qz::qzIndexBuffer::IBT_16)
      mShort = indices->GetShortData();
    if (mWide == nullptr && mShort == nullptr) return;
    mPositions = vertices->getDataByte() + vertices->GetAttributes().GetPositionOffsetByte();
    mStride = std::size_t(vertices->GetVertexSizeByte());
    mVertexCount = std::uint32_t(vertices->GetVertexQuantity());
    mTriangleCount = std::uint32_t(indices->GetIndexQuantity()) / 3;
  }

  std::uint32_t getQuantity() const { return mTriangleCount; }

  /// False, leaving the triangle as it was, for a triangle that is not one
  /// of the mesh or names a vertex it does not have.
  bool get(std::uint32_t triangle, Wm4::Triangle3<float>& out) const {
    if (triangle >= mTriangleCount) return false;
    const std::size_t first = std::size_t(triangle) * 3;
    std::uint32_t corner[3];
    for (int k = 0; k < 3; ++k) {
      // Negative 32-bit indices read as huge ones and fail the test below.
      corner[k] = mWide != nullptr ? std::uint32_t(mWide[first + std::size_t(k)]) : mShort[first + std::size_t(k)];
      if (corner[k] >= mVertexCount) return false;
    }
    for (int k = 0; k < 3; ++k) std::memcpy(&out.V[k][0], mPositions + corner[k] * mStride, 3 * sizeof(float));
    return true;
  }

private:
  const std::byte* mPositions = nullptr;
  std::size_t mStride = 0;
  std::uint32_t mVertexCount = 0;
  const std::int32_t* mWide = nullptr;
  const std::uint16_t* mShort = nullptr;
  std::uint32_t mTriangleCount = 0;
};
