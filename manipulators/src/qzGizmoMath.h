#pragma once

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

namespace qz::gizmo {

using tTransform = qzGenericTransformation<float>;

/// Scale by k about the centre c, in the frame whose rotation is m. A
/// non-uniform scale in a rotated frame is no RS matrix: out then holds the
/// general matrix m diag(k) mT.
void ComputeHomotheticTransform(const Wm4::Vector3<float>& k, const Wm4::Matrix3<float>& m,
                                const Wm4::Vector3<float>& c, tTransform& out);

/// Rotation by angle (radians, right-handed) about the unit axis n through c.
void ComputeRotation(const Wm4::Vector3<float>& n, float angle, const Wm4::Vector3<float>& c,
                     tTransform& out);

/// The nearest right-handed pure rotation: the first non-zero column keeps
/// its direction; an all-zero matrix gives the identity.
void ExtractRotation(const tTransform& transform, Wm4::Matrix3<float>& out);

/// World size of one gizmo unit so that it covers pixelSize pixels of the
/// viewport height at the depth of position.
float ComputeGizmoScale(const qzCamera& camera, const Wm4::Vector3<float>& position,
                        float pixelSize, int viewportHeight);

} // namespace qz::gizmo
