#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Box3.h>
#include <Wm4/Ray3.h>

namespace qz {

/// Ray against axis-aligned box by the slab method, the three axes at once
/// in SSE lanes. A box is read as Center -+ Extent along the world axes (its
/// Axis vectors are ignored); the ray's direction need not be unit length and
/// parameters are in its units. A zero direction component gives an
/// infinite inverse; the minimum and maximum used return their second
/// operand for a NaN, so a ray lying in a slab's boundary plane is not
/// constrained by that slab.
///
/// A hit is entry <= exit and exit >= 0; entry is negative when the origin
/// is inside the box. The out parameters are written hit or miss. Pure
/// functions: any thread.
class QZSCENEGRAPH_EXPORT qzRayAABBIntersector {
public:
  static bool Find(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& entry, float& exit);
  static bool FindFirst(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& entry);
  /// The box from centre - scale * halfExtent to centre + scale * halfExtent.
  static bool FindFirst(const float origin[3], const float direction[3], const float centre[3],
                        const float halfExtent[3], float scale, float& entry);
  static bool Intersect(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box);

  /// The same test one axis at a time in plain floats, NaN handled as the
  /// lanes do: the reference the lanes are checked against.
  static bool FindScalar(const Wm4::Ray3<float>& ray, const Wm4::Box3<float>& box, float& entry, float& exit);

private:
  struct aabb_t;
  struct ray_t;
  struct ray_segment_t;
  static bool RayBoxIntersect(const aabb_t& box, const ray_t& ray, ray_segment_t& segment);
  static bool RayBoxIntersectResultOnly(const aabb_t& box, const ray_t& ray);
};

} // namespace qz
