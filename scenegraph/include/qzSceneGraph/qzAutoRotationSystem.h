#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// Statistics of the surface orientation of one or more meshes, from which a
/// best-fitting frame of axes is computed for the part. For each triangle
/// with edge cross product N (|N| = twice the area) and unit normal u, each
/// entry (i, j) of group k grows by w_k |N| u_i u_j:
/// - mQuarticMoments[k], k = 0..5: weights u_x^2, u_y^2, u_z^2, (u_x + u_y)^2,
///   (u_z + u_x)^2, (u_z + u_y)^2;
/// - mQuadraticMoments: no weight (the area-weighted second moment).
/// Every group is a symmetric 3x3 matrix kept as its entries xx, xy, xz, yy,
/// yz, zz. Degenerate triangles (|N| = 0) add nothing.
///
/// A plain value of exactly 42 contiguous floats: copying and moving copy
/// them (a move leaves the source as it was). No shared state.
class QZSCENEGRAPH_EXPORT qzAutoRotationSystem {
public:
  /// All 42 accumulators 0: an empty system.
  qzAutoRotationSystem();

  /// Exact comparison in field order, stopping at the first unequal pair; a
  /// NaN makes two systems unequal, even a system and itself.
  bool operator==(const qzAutoRotationSystem& other) const;
  bool operator!=(const qzAutoRotationSystem& other) const { return !(*this == other); }

  float mQuarticMoments[6][6];
  float mQuadraticMoments[6];
};

} // namespace qz
