#pragma once

#include <qz3DManipulation/qz3DManipulatorMotionListener.h>
#include <qz3DManipulation/qzGizmoControllerRotate.h>
#include <qz3DManipulation/qzGizmoControllerScale.h>
#include <qz3DManipulation/qzGizmoControllerTranslate.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector2.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace qz {

/// The engine controller that makes the gizmo nodes of a scene work. Mouse
/// calls only queue the event and answer at once whether it concerns a
/// gizmo (so the view's navigation can leave it alone); the events are
/// replayed in the frame update, where camera and viewport are known. Every
/// frame it also finds, places, orients and sizes the gizmo nodes below the
/// searched root and tells its listeners which nodes a drag touched.
///
/// The gizmo nodes found are held by counted references, and a node that no
/// longer hangs under the searched root is dropped at the next frame, so a
/// gizmo detached and released between frames is never placed or picked.
/// Listeners are not owned: uninstall one before destroying it. The
/// queueing calls and the frame update run on one thread (the GUI thread).
class QZ3DMANIPULATION_EXPORT qzGizmoController : public qzGenericControllerInterface {
public:
  enum OrientationReference : int {
    /// The parent frame of the single reference object, else the world axes.
    ORIENTATION_PARENT = 0,
    ORIENTATION_WORLD = 1,
    /// Right, up and view direction of the camera.
    ORIENTATION_CAMERA = 2,
    /// The custom transformation is the whole frame, translation included.
    ORIENTATION_CUSTOM = 3,
    ORIENTATION_CUSTOM_OTHER = 4
  };

  /// Beyond this many queued events a move that follows a move replaces it.
  static constexpr std::size_t kQueueMergeThreshold = 1024;

  qzGizmoController();
  qzGizmoController(const qzGizmoController&) = delete;
  qzGizmoController& operator=(const qzGizmoController&) = delete;
  ~qzGizmoController() override;

  void updateController(qzGenericRenderingContext* context) override;

  /// x, y in widget pixels, y downwards. True when an enabled axis or ring
  /// of some gizmo lies within the pick tolerance.
  bool setMousePressed(const qzCamera& camera, int x, int y, int width, int height);
  /// The answer of the last press, which is then forgotten.
  bool setMouseReleased(int x, int y);
  /// The answer of the last press.
  bool setMousePos(int x, int y);

  bool install3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener);
  bool uninstall3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener);

  void setOrientationReference(OrientationReference reference) { mOrientation = reference; }
  OrientationReference getOrientationReference() const { return mOrientation; }
  void setCustomTransformation(const qzGenericTransformation<float>& transform) { mCustom = transform; }
  const qzGenericTransformation<float>& getCustomTransformation() const { return mCustom; }
  const qzGenericTransformation<float>& getCurrentTransformation() const { return mCurrent; }
  /// Null: the engine's scene. Not owned.
  void setRootNode(qzNode* root) { mRoot = root; }

  const std::vector<qzPointer<qzGizmoNode>>& get3DManipulators() const { return mManipulators; }
  std::vector<qzPointer<qzGizmoNode>>& edit3DManipulators() { return mManipulators; }

  void setEnabled(bool enabled) { mEnabled = enabled; }
  bool isEnabled() const { return mEnabled; }
  bool isDragging() const { return mDragging; }
  std::size_t getQueuedEventCount() const { return mQueue.size(); }

  /// The node's centre offset; the node is reported as moved this frame.
  void setCenterOffset(qzGizmoNode* node, const Wm4::Vector3<float>& offset);
  void clearControllerEvents();

  /// Of the drag controller of the node's mode; -1 for other modes.
  int getPickedAxeIndex(const qzGizmoNode* node) const;
  /// Black when no axis is picked or the mode has none.
  Wm4::ColorRGB getPickedAxeColor(const qzGizmoNode* node) const;
  Wm4::ColorRGB getPickedAxeHighlightColor(const qzGizmoNode* node) const;
  /// Zero for modes without axes.
  Wm4::Vector3<float> getPickedWorldAxe(const qzGizmoNode* node) const;

protected:
  void clearController() override;

private:
  enum EventType : int { EVENT_PRESS = 0, EVENT_RELEASE = 1, EVENT_MOVE = 2 };
  struct Event {
    int x, y, type;
  };

  void queue(int x, int y, int type);
  static Wm4::Vector2<float> getMousePos(int x, int y, int width, int height);
  bool hasGizmo(const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width, int height) const;
  qzGizmoNode* updateHover(const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width, int height);
  void setMousePressedImpl(const qzCamera& camera, int x, int y, int width, int height);
  void setMouseReleasedImpl(const qzCamera& camera, int x, int y, int width, int height);
  void setMousePosImpl(const qzCamera& camera, int x, int y, int width, int height);
  void rebuildManipulators(qzSpatial* root);
  void dropDetached(const qzSpatial* root);
  bool usable(const qzGizmoNode* node) const;
  void placeManipulators(const qzCamera& camera, int height);
  void markMoved(qzGizmoNode* node) { mMoved.emplace(node, node); }

  qzPointer<qzGizmoNode> mActive;
  std::unique_ptr<qzGizmoControllerRotate> mRotate;
  std::unique_ptr<qzGizmoControllerTranslate> mTranslate;
  std::unique_ptr<qzGizmoControllerScale> mScale;
  OrientationReference mOrientation = ORIENTATION_PARENT;
  qzNode* mRoot = nullptr;
  /// The root searched at the last frame, compared only, never followed.
  const qzSpatial* mSearchedRoot = nullptr;
  qzGenericTransformation<float> mCustom;
  qzGenericTransformation<float> mCurrent;
  std::vector<qz3DManipulatorMotionListener*> mListeners;
  std::vector<qzPointer<qzGizmoNode>> mManipulators;
  std::vector<Event> mQueue;
  /// Ordered by pointer value; the reference keeps a node released before
  /// the frame's report alive until then.
  std::map<qzGizmoNode*, qzPointer<qzGizmoNode>> mMoved;
  float mPickTolerance = 10.0f;
  bool mDragging = false;
  bool mPressedOnGizmo = false;
  bool mEnabled = true;
};

} // namespace qz
