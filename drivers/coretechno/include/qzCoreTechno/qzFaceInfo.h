#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>

#include <cstdint>

namespace qzCt {

/// The tessellation of one face, filled by `askFaceTesselation` for
/// `mFaceId`. The arrays belong to the CAD kit: they stay valid until the
/// face's tessellation is cleaned (`cleanFaceTesselation`) or the model is
/// unloaded. Vertices and normals hold three values a vertex, indices three a
/// triangle, each of the data type its code names. A plain record, copied and
/// moved member by member.
class QZCORETECHNO_EXPORT qzFaceInfo {
public:
  /// Every field zero.
  qzFaceInfo();
  qzFaceInfo(const qzFaceInfo& other);
  qzFaceInfo& operator=(const qzFaceInfo& other);
  qzFaceInfo& operator=(qzFaceInfo&& other) noexcept;

  void* mVertices;
  void* mNormals;
  void* mIndices;
  /// The kit's second, fourth and fifth pointer outputs; not read by the driver.
  void* mKitData2;
  void* mKitData4;
  void* mKitData5;
  /// Set by the caller before the query.
  std::uint64_t mFaceId;
  std::uint32_t mVertexCount;
  /// Equal to mVertexCount, or 1 for one normal shared by all vertices.
  std::uint32_t mNormalCount;
  /// Three a triangle.
  std::uint32_t mIndexCount;
  std::int32_t mVertexType;
  std::int32_t mNormalType;
  std::int32_t mIndexType;
  /// The kit's second data-type output; not read by the driver.
  std::int32_t mKitType2;
  /// The kit's 16-bit output; not read by the driver.
  std::uint16_t mKitValue;
  /// The kit's logical output: the same on all faces that share one vertex buffer.
  bool mKitFlag;
};

} // namespace qzCt
