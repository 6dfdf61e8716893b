#pragma once

#include <qz3DManipulation/qz3DManipulatorMotionListener.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include <Wm4/Vector2.h>

#include <vector>

namespace qz {

/// Picks a gizmo's translation axes in pixels and turns drags along the
/// picked axis into translations of its reference objects.
class QZ3DMANIPULATION_EXPORT qzGizmoControllerTranslate {
public:
  qzGizmoControllerTranslate() = default;
  qzGizmoControllerTranslate(const qzGizmoControllerTranslate&) = default;
  qzGizmoControllerTranslate& operator=(const qzGizmoControllerTranslate&) = default;
  virtual ~qzGizmoControllerTranslate();

  virtual Wm4::Vector3<float> getPickedWorldAxe() const;
  virtual int getPickedAxe() const { return mPicked; }

  bool install3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener);
  bool uninstall3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener);

  /// mouse is normalised, v upwards.
  bool isOver(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse, float tolerance, int width,
              int height) const;
  bool updateTranslateHover(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                            float tolerance, int width, int height);
  void setMousePressed(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);
  void setMousePos(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);
  void setMouseReleased(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);

  const qzGenericTransformation<float>& getDragTransformation() const { return mDrag; }

protected:
  bool updateTranslateHover(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                            float tolerance, int width, int height, unsigned char mask);
  /// The press steps without the listeners.
  void pressOnAxis(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse);
  bool getProjectedPoint(const qzCamera& camera, const Wm4::Vector2<float>& mouse, bool restrict,
                         Wm4::Vector3<float>& point, float& parameter) const;
  Wm4::Vector3<float> getWorldOrientation(const Wm4::Vector3<float>& axis) const;

  qzGenericTransformation<float> mFrame;
  qzGenericTransformation<float> mDrag;
  // Counted: a gizmo released by the scene after a drag must not dangle here.
  qzPointer<qzGizmoNode> mNode;
  Wm4::Vector3<float> mStart = Wm4::Vector3<float>::ZERO;
  std::vector<qz3DManipulatorMotionListener*> mListeners;
  int mPicked = -1;
  bool mSecondPlane = false;
};

} // namespace qz
