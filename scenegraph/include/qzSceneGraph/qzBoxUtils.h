#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <cstdint>

namespace qz {

class qzTriMesh;

/// Static operations on oriented boxes (a centre, three unit axes, three
/// half-sizes): fitting one around triangle meshes, checking, carrying,
/// converting and ordering it. No state: any thread, on meshes no other
/// thread changes.
class QZSCENEGRAPH_EXPORT qzBoxUtils {
public:
  /// How ComputeOBB finds the box's axes.
  enum AxesComputeMethod : std::int32_t {
    /// The principal axes of the triangles as a surface (qzPCABuilder).
    AXES_PCA = 0,
    /// The best frame of the surface orientation (qzAutoRotationSystem).
    AXES_BEST_FRAME = 1,
    /// Both fits; the one of smaller volume (the best frame's on a tie).
    AXES_BEST_OF_BOTH = 2,
  };

  /// The box with the method's axes holding every vertex that the meshes'
  /// index buffers use; model space: the positions as stored, else moved by
  /// each mesh's world transformation. A fit that gives no usable box is
  /// logged (WARNING "Fail to compute OBB, default to an AABB") and replaced
  /// by the axis-aligned box of the vertices. False, the box unchanged, for
  /// no meshes, an unknown method, or when no usable box exists (meshes that
  /// use no vertex). The vertex data must be in memory; nothing is loaded
  /// for the extents.
  static bool ComputeOBB(const qzTriMesh* const* meshes, std::uint64_t count, Wm4::Box3<float>& box, bool modelSpace,
                         AxesComputeMethod method);
  static bool ComputeOBB(const qzTriMesh* mesh, Wm4::Box3<float>& box, bool modelSpace, AxesComputeMethod method);

  /// Extents at least 0, every component finite, axes of non-zero length.
  static bool IsBoxValid(const Wm4::Box3<float>& box);
  /// The box through the transformation: each half-axis carried as a
  /// direction gives the new axis and extent (an axis that vanishes becomes
  /// the vector of largest floats).
  static Wm4::Box3<float> BakeOBB(const Wm4::Box3<float>& box, const qzGenericTransformation<float>& transformation);
  /// The axis-aligned box of the eight corners.
  static void ConvertOBBToAABB(const Wm4::Box3<float>& box, Wm4::Vector3<float>& min, Wm4::Vector3<float>& max);
  /// Axes in decreasing order of extent, each moving with its extent; no
  /// axis is negated, so the frame's handedness may change.
  static void SortOBBAxis(Wm4::Box3<float>& box);
  /// radius: the half-diagonal (-1 when it is not finite, then false). True
  /// when the maximum is not a positive finite number, else whether the
  /// half-diagonal is within it.
  static bool CheckOBBRadius(const Wm4::Box3<float>& box, float maxRadius, float& radius);
};

} // namespace qz
