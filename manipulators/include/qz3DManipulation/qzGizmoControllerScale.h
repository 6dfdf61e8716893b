#pragma once

#include <qz3DManipulation/qzGizmoControllerTranslate.h>

namespace qz {

/// Drags along a picked axis that scale the reference objects about their
/// centre, in the gizmo's frame; the axis end is where the factor is 2.
class QZ3DMANIPULATION_EXPORT qzGizmoControllerScale : public qzGizmoControllerTranslate {
public:
  qzGizmoControllerScale() = default;
  qzGizmoControllerScale(const qzGizmoControllerScale&) = default;
  qzGizmoControllerScale& operator=(const qzGizmoControllerScale&) = default;
  ~qzGizmoControllerScale() override;

  bool updateScaleHover(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse, float tolerance,
                        int width, int height) {
    return updateTranslateHover(node, camera, mouse, tolerance, width, height);
  }
  void setMouseScalePressed(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);
  void setMouseScalePos(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);
  void setMouseScaleReleased(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);

protected:
  Wm4::Vector3<float> getResultingScale(float factor) const;

private:
  Wm4::Vector3<float> mTip = Wm4::Vector3<float>::ZERO;
};

} // namespace qz
