#pragma once

// Checked access to the vertex and index data of geometry. Buffers come from
// scene files: an index is used only when it is below the vertex count, a
// 16-bit buffer is read as 16-bit values, and a group is written only when
// it has the three channels the computations use.

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qz::geometry {

using tVector = Wm4::Vector3<float>;

/// (0, 0, 0) when the length is 0, or its reciprocal does not fit a double
/// (a NaN length included); otherwise the vector times that reciprocal.
inline tVector safeNormalize(const tVector& v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) return tVector(0.0f, 0.0f, 0.0f);
  const float inverse = 1.0f / length;
  if (!(double(inverse) <= DBL_MAX)) return tVector(0.0f, 0.0f, 0.0f);
  return tVector(v[0] * inverse, v[1] * inverse, v[2] * inverse);
}

/// The vertices of a buffer as a strided view. Every group pointer is null
/// when the buffer lacks it (fewer than three channels, or two for texture
/// coordinates), and the count is 0 without data or positions.
class VertexView {
public:
  explicit VertexView(qzVertexBuffer* buffer, int textureUnit = -1) {
    if (!buffer || !buffer->getDataByte() || buffer->GetVertexSizeByte() <= 0) return;
    const qzAttributes& layout = buffer->GetAttributes();
    if (layout.GetPositionChannels() < 3) return;
    std::byte* data = buffer->getDataByte();
    mStride = std::size_t(buffer->GetVertexSizeByte());
    mAligned = mStride % sizeof(float) == 0;
    mCount = buffer->GetVertexQuantity();
    mPositions = data + layout.GetPositionOffsetByte();
    if (layout.GetNormalChannels() >= 3) mNormals = data + layout.GetNormalOffsetByte();
    if (layout.GetTangentChannels() >= 3) mTangents = data + layout.GetTangentOffsetByte();
    if (layout.GetBitangentChannels() >= 3) mBitangents = data + layout.GetBitangentOffsetByte();
    if (textureUnit >= 0 && layout.GetTCoordChannels(textureUnit) >= 2)
      mTCoords = data + layout.GetTCoordOffsetByte(textureUnit);
  }

  int count() const { return mCount; }
  bool contains(int index) const { return index >= 0 && index < mCount; }
  bool hasNormals() const { return mNormals != nullptr; }
  bool hasFrame() const { return mNormals && mTangents && mBitangents; }
  bool hasTangents() const { return mTangents != nullptr; }
  bool hasBitangents() const { return mBitangents != nullptr; }
  bool hasTCoords() const { return mTCoords != nullptr; }

  tVector position(int i) const { return read3(mPositions, i); }
  tVector normal(int i) const { return read3(mNormals, i); }
  tVector tangent(int i) const { return read3(mTangents, i); }
  Wm4::Vector2<float> tcoord(int i) const { return read2(mTCoords, i); }
  tVector bitangent(int i) const { return read3(mBitangents, i); }
  void setPosition(int i, const tVector& v) const { write3(mPositions, i, v); }
  void setNormal(int i, const tVector& v) const { write3(mNormals, i, v); }
  void setTangent(int i, const tVector& v) const { write3(mTangents, i, v); }
  void setBitangent(int i, const tVector& v) const { write3(mBitangents, i, v); }

private:
  // The records hold 4-byte components at 4-byte offsets of a new[] array;
  // read component by component, so that the compiler keeps them in
  // registers. A stride that is not a multiple of 4 (user bytes at the end
  // of the record) leaves the components unaligned: those go through
  // memcpy.
  std::byte* at(std::byte* group, int i) const { return group + std::size_t(i) * mStride; }
  tVector read3(std::byte* group, int i) const {
    if (!mAligned) {
      tVector v;
      std::memcpy(&v, at(group, i), sizeof(v));
      return v;
    }
    const float* p = reinterpret_cast<const float*>(at(group, i));
    return tVector(p[0], p[1], p[2]);
  }
  Wm4::Vector2<float> read2(std::byte* group, int i) const {
    Wm4::Vector2<float> v;
    std::memcpy(&v, at(group, i), sizeof(v));
    return v;
  }
  void write3(std::byte* group, int i, const tVector& v) const {
    if (!mAligned) {
      std::memcpy(at(group, i), &v, sizeof(v));
      return;
    }
    float* p = reinterpret_cast<float*>(at(group, i));
    p[0] = v[0];
    p[1] = v[1];
    p[2] = v[2];
  }

  std::size_t mStride = 0;
  bool mAligned = true;
  int mCount = 0;
  std::byte* mPositions = nullptr;
  std::byte* mNormals = nullptr;
  std::byte* mTangents = nullptr;
  std::byte* mBitangents = nullptr;
  std::byte* mTCoords = nullptr;
};

/// The indices of a buffer of either width; an absent buffer, absent data or
/// an unknown type reads as no indices.
class IndexView {
public:
  explicit IndexView(const qzIndexBuffer* buffer) {
    if (!buffer || buffer->GetIndexQuantity() <= 0) return;
    if (buffer->GetIndexType() == qzIndexBuffer::IBT_32 && buffer->getData()) {
      mWide = buffer->getData();
    } else if (buffer->GetIndexType() == qzIndexBuffer::IBT_16 && buffer->GetShortData()) {
      mShort = buffer->GetShortData();
    } else {
      return;
    }
    mCount = buffer->GetIndexQuantity();
  }

  int count() const { return mCount; }
  /// Position 0 .. count-1.
  int at(int position) const { return mWide ? mWide[position] : int(mShort[position]); }
  /// The n indices from `position` into `out`; false when they do not all
  /// lie in the buffer or one is not a vertex of `vertices`.
  bool read(int position, int n, const VertexView& vertices, int* out) const {
    if (position < 0 || n > mCount || position > mCount - n) return false;
    for (int k = 0; k < n; ++k) {
      out[k] = at(position + k);
      if (!vertices.contains(out[k])) return false;
    }
    return true;
  }

private:
  const std::int32_t* mWide = nullptr;
  const std::uint16_t* mShort = nullptr;
  int mCount = 0;
};

/// The angle between two unit edges meeting at a corner. Rounding can push
/// the cosine of nearly straight or folded corners past 1: clamped, so that
/// no corner gives a NaN.
inline float cornerAngle(const tVector& incoming, const tVector& outgoing) {
  return std::acos(std::clamp(-incoming.Dot(outgoing), -1.0f, 1.0f));
}

inline void addToNormal(const VertexView& vertices, int vertex, const tVector& value) {
  vertices.setNormal(vertex, vertices.normal(vertex) + value);
}

/// Adds the triangle's unit normal times its angle at each corner to the
/// corner's normal; a zero-area triangle adds nothing.
inline void addAngleWeightedTriangle(const VertexView& vertices, const int (&c)[3]) {
  const tVector p0 = vertices.position(c[0]), p1 = vertices.position(c[1]), p2 = vertices.position(c[2]);
  const tVector e01 = safeNormalize(p1 - p0), e12 = safeNormalize(p2 - p1), e20 = safeNormalize(p0 - p2);
  const tVector n = safeNormalize(e01.Cross(-e20));
  addToNormal(vertices, c[0], cornerAngle(e20, e01) * n);
  addToNormal(vertices, c[1], cornerAngle(e01, e12) * n);
  addToNormal(vertices, c[2], cornerAngle(e12, e20) * n);
}

/// Whether the background loader controls either buffer of a pair.
inline bool loaderControls(const qzVertexBuffer& vertices, const qzIndexBuffer& indices) {
  return vertices.getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED ||
         indices.getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED;
}

// A buffer pair the background loader controls is never loaded or freed
// here (the loader's thread may be doing so): private copies of both are
// read from the scene file instead, when both have one. False when there is
// nothing to read.
inline bool privateCopies(const qzVertexBuffer& vertices, const qzIndexBuffer& indices, qzPointer<qzVertexBuffer>& vertexCopy,
                   qzPointer<qzIndexBuffer>& indexCopy) {
  if (vertices.getResourceFilePath().empty() || indices.getResourceFilePath().empty()) return false;
  qzRttiInterface* made = nullptr;
  if (!vertices.CloneVertexBuffer(made, false)) return false;
  vertexCopy = static_cast<qzVertexBuffer*>(made);
  made = nullptr;
  if (!indices.CloneIndexBuffer(made, false)) return false;
  indexCopy = static_cast<qzIndexBuffer*>(made);
  vertices.copyStreamInfo(*vertexCopy);
  indices.copyStreamInfo(*indexCopy);
  qzRendererInterface::LoadCPUData(indexCopy.get());
  qzRendererInterface::LoadCPUData(vertexCopy.get());
  return indexCopy->isCPUResident() && vertexCopy->isCPUResident();
}

/// After the CPU data of a drawn buffer changed: the installed renderer, if
/// any, drops its GPU copy so that the buffer is uploaded again.
inline void dropGPUCopy(qzDynamicLoadingResource* resource) {
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer())
    renderer->deleteGPUData(resource);
}

} // namespace qz::geometry
