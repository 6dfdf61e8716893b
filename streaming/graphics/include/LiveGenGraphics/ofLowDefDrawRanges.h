#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <Wm4/Matrix4.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzGeometry;
}

namespace of {

/// The static low-definition model cut into its placed copies, so that a
/// frame draws only those its view shows. A copy is a run of consecutive
/// triangles whose first vertices carry one instance id (the fog channel),
/// as the low-definition builder writes them; each has the bounding sphere
/// of its vertices.
///
/// `select` leaves out only the copies that cannot cover a sample of the
/// fill target: a sphere outside one of the frustum's four side planes, or
/// one whose exact bounding box on the screen (widened for the rounding of
/// the vertex shader and the rasteriser's snapping) holds no pixel centre
/// across or none down. What the others draw is what the whole model would
/// draw, pixel for pixel. It gives their index ranges, neighbours joined,
/// ready for one multi-draw. A model that is not a triangle list, or
/// without positions, instance ids or 32-bit indices in its CPU arrays, is
/// one copy that is always drawn whole.
///
/// Built once per model from its CPU arrays (which must stay as they were
/// while the ranges are used); `isBuiltFor` tells whether a model is the
/// one built. One thread at a time (the GL thread in the pass); nothing
/// is owned but the tables.
class LIVEGENGRAPHICS_EXPORT ofLowDefDrawRanges {
public:
  /// Cuts `model` and keeps what identifies it; logs the copies' count and
  /// the tables' memory (DEBUG "memory").
  void build(const qz::qzGeometry& model);
  bool isBuiltFor(const qz::qzGeometry& model) const;

  /// The ranges of the copies that `viewProjection` (row vectors: clip =
  /// [x y z 1] x M, as the shaders get it) may draw into a target of
  /// `width` x `height` pixels with the viewport over all of it, one sample
  /// at each pixel's centre: byte offsets into the index buffer and index counts,
  /// as many of each. Empty when nothing is shown. The same view and size
  /// as the last call's keep its selection without a pass over the copies.
  void select(const Wm4::Matrix4<float>& viewProjection, int width, int height);
  const std::vector<const void*>& offsets() const { return mOffsets; }
  const std::vector<std::int32_t>& counts() const { return mCounts; }

  std::size_t copyCount() const { return mCopies.size(); }
  /// Indices of the last selection, summed.
  std::uint64_t selectedIndexCount() const { return mSelectedIndices; }

private:
  struct Copy {
    float centre[3];
    float radius; ///< negative: always drawn
    std::uint32_t firstIndex;
    std::uint32_t indexCount;
  };

  std::vector<Copy> mCopies;
  std::vector<const void*> mOffsets;
  std::vector<std::int32_t> mCounts;
  std::uint64_t mSelectedIndices = 0;
  /// The view and size the selection is for (width -1: none since build).
  Wm4::Matrix4<float> mSelectedView;
  int mSelectedWidth = -1, mSelectedHeight = -1;
  /// The buffers the copies were read from: their objects' identifiers
  /// (never reused, unlike the addresses of freed arrays) and arrays.
  std::uint64_t mVertexBufferId = 0, mIndexBufferId = 0;
  const void* mVertexData = nullptr;
  const void* mIndexData = nullptr;
  int mIndexCount = -1;
};

} // namespace of
