#pragma once

// The matrix arithmetic of the node builders, in single precision as the
// scene graph keeps it.

#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

namespace qz {

/// The rotation by angle (radians) about a unit axis, as it turns column
/// vectors.
Wm4::Matrix3<float>& vrmlRotationMatrix(Wm4::Matrix3<float>& out, const Wm4::Vector3<float>& axis,
                                        float angle);
/// a × b in single precision; out may be a or b.
Wm4::Matrix4<float>& vrmlMatrixProduct(const Wm4::Matrix4<float>& a, const Wm4::Matrix4<float>& b,
                                       Wm4::Matrix4<float>& out);

} // namespace qz
