#pragma once

#include <qz3DManipulation/qz3DManipulatorMotionListener.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include <Wm4/Vector2.h>

#include <array>
#include <vector>

namespace qz {

/// Picks a gizmo's rings in pixels and turns drags about the picked ring's
/// axis into rotations, in steps of 5 degrees, about the rotation centre.
class QZ3DMANIPULATION_EXPORT qzGizmoControllerRotate {
public:
  qzGizmoControllerRotate();
  qzGizmoControllerRotate(const qzGizmoControllerRotate&) = default;
  qzGizmoControllerRotate& operator=(const qzGizmoControllerRotate&) = default;
  virtual ~qzGizmoControllerRotate();

  virtual Wm4::Vector3<float> getPickedWorldAxe() const;
  virtual int getPickedAxe() const { return mPicked; }

  bool install3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener);
  bool uninstall3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener);

  bool isOver(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse, float tolerance, int width,
              int height) const;
  bool updateRotateHover(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                         float tolerance, int width, int height);
  void setMousePressed(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width,
                       int height);
  void setMousePos(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width,
                   int height);
  void setMouseReleased(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width,
                        int height);

  const qzGenericTransformation<float>& getDragTransformation() const { return mDrag; }

private:
  bool pickCircle(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& pixel, float tolerance,
                  int width, int height);
  float getNearestDistCirclePoint(const qzGizmoNode& node, unsigned axis, const qzCamera& camera,
                                  const Wm4::Vector2<float>& pixel, int width, int height) const;
  Wm4::Vector3<float> getWorldNormal(const qzGizmoNode& node, unsigned axis) const;
  bool onCentre(const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width, int height) const;
  void onEndPos(qzGizmoNode* node);

  qzGenericTransformation<float> mFrame;
  qzGenericTransformation<float> mDrag;
  std::array<Wm4::Vector2<float>, 41> mCircle;
  // Counted: a gizmo released by the scene after a drag must not dangle here.
  qzPointer<qzGizmoNode> mNode;
  Wm4::Vector3<float> mStart = Wm4::Vector3<float>::ZERO;
  std::vector<qz3DManipulatorMotionListener*> mListeners;
  int mPicked = -1;
};

} // namespace qz
