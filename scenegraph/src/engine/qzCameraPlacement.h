#pragma once

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Vector3.h>

namespace qz::detail {

/// A world value in the camera node's parent space: a point with the
/// translation, a direction without. A node without parent takes the value
/// as it is.
inline Wm4::Vector3<float> toParentSpace(const qzCameraNode& node, const Wm4::Vector3<float>& value, bool isPoint) {
  const qzSpatial* parent = node.getParent();
  if (!parent) return value;
  qzGenericTransformation<float> inverse;
  parent->getWorldTransform().Inverse(inverse);
  return inverse.ApplyForward(value, isPoint);
}

} // namespace qz::detail
