#pragma once

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

namespace qz::gizmo {

/// Pixel position of point (given in frame) for a width x height viewport,
/// y measured from the bottom.
Wm4::Vector2<float> project(const qzCamera& camera, const qzGenericTransformation<float>& frame,
                            const Wm4::Vector3<float>& point, int width, int height);

/// Distance from p to the segment a-b (to a when the segment is degenerate).
float distanceToSegment(const Wm4::Vector2<float>& p, const Wm4::Vector2<float>& a, const Wm4::Vector2<float>& b);

} // namespace qz::gizmo
