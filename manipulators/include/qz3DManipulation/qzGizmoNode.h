/*
 * Declares the scene node that shows the translate, rotate and scale handles and carries their
 * effect to the reference objects. The current mode decides which kind controller serves the node,
 * and the option bits adjust its behaviour. A drag first calls storeOriginalTransform(), then
 * applies transformations measured from that moment. Once per frame the controller computes a
 * frame for the node and passes it to calculateFrameFromObjectWorldTranform(), followed by
 * updateCameraFacing().
 */
#pragma once

#include <qz3DManipulation/qz3DManipulationExport.h>
#include <qz3DManipulation/qzGizmoNodeRotate.h>
#include <qz3DManipulation/qzGizmoNodeScale.h>
#include <qz3DManipulation/qzGizmoNodeTranslate.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Vector3.h>

#include <memory>
#include <vector>

namespace qz {

// The first three modes have axes that can be picked. GIZMO_NONE and GIZMO_CONSTRUCTING have none,
// so the controller finds no handle on such a node.
enum GizmoMode : int {
  GIZMO_TRANSLATE = 0,
  GIZMO_ROTATE = 1,
  GIZMO_SCALE = 2,
  GIZMO_NONE = 3,
  GIZMO_CONSTRUCTING = 4
};

/// A node that draws a manipulator at a constant pixel size and moves,
/// turns or scales its reference objects, which it neither owns nor counts.
class QZ3DMANIPULATION_EXPORT qzGizmoNode : public qzNode {
public:
  static const qzRtti TYPE;
  static const Wm4::ColorRGB csColors[3];
  static const Wm4::ColorRGB csColorsHighlight[3];
  static const Wm4::Vector3<float> csAxes[3];

  qzGizmoNode();
  ~qzGizmoNode() override;
  const qzRtti& GetType() const override;

  void setMode(GizmoMode mode);
  GizmoMode getMode() const { return mMode; }
  // Bit i enables axis i: a mask of 5 (binary 101) leaves axes 0 and 2 active, and the rotate
  // controller then skips ring 1 when it picks.
  void setEnabledAxis(GizmoMode mode, unsigned char mask);
  unsigned char getEnabledAxis(GizmoMode mode) const;
  void setHighlightColor(GizmoMode mode, const Wm4::ColorRGBA& color);
  void highlight(unsigned axis);
  void applyDefaultColors();

  void setReferenceObject(qzSpatial* object);
  void setReferenceObjects(const std::vector<qzSpatial*>& objects);
  const std::vector<qzSpatial*>& getReferenceObjects() const { return mReferences; }
  // Edits through this reference go straight into mReferences; no other member function runs
  // because of them.
  std::vector<qzSpatial*>& editReferenceObjects() { return mReferences; }
  /// The mean centre of the non-null reference objects plus the centre
  /// offset (just the offset when there is none).
  Wm4::Vector3<float> getCenterReferences() const;
  // Returns a stored point, unlike getCenterReferences(), which works from the objects. The rotate
  // controller takes it as the pivot of a drag.
  Wm4::Vector3<float> getCenterRotationPosition() const { return mRotationCenter; }
  // This is the local translation, so it is relative to the node's parent.
  const Wm4::Vector3<float>& getGizmoPosition() const { return getLocalTransform().GetTranslate(); }

  // Must run before applyWorldTransformForReferencedObjects(), whose argument is relative to the
  // state captured here. The rotate controller calls it on each press that has a picked ring.
  void storeOriginalTransform();
  /// transform is relative to the drag start, in world space. A reference
  /// below another one is left to follow it.
  void applyWorldTransformForReferencedObjects(const qzGenericTransformation<float>& transform);
  void applyWorldTransformation(const qzGenericTransformation<float>& transform);
  void calculateFrameFromObjectWorldTranform(const qzGenericTransformation<float>& transform,
                                             const qzCamera& camera, float pixelSize, int viewportHeight);
  /// Turns each arrowhead about its axis so that it opens across the view ray.
  void updateCameraFacing(const qzCamera& camera);

  static float ComputeGizmoScale(const qzCamera& camera, const Wm4::Vector3<float>& position,
                                 float pixelSize, int viewportHeight);
  static void ComputeHomotheticTransform(const Wm4::Vector3<float>& scale, const Wm4::Matrix3<float>& rotation,
                                         const Wm4::Vector3<float>& center, qzGenericTransformation<float>& out);
  static void ComputeRotation(const Wm4::Vector3<float>& axis, float angle, const Wm4::Vector3<float>& center,
                              qzGenericTransformation<float>& out);
  static void ExtractRotation(const qzGenericTransformation<float>& transform, Wm4::Matrix3<float>& out);

  void setUseUniformScale(bool on) { setOption(kUniformScale, on); }
  bool shouldUseUniformScale() const { return mOptions & kUniformScale; }
  // The rotate controller reads this option when a drag ends, to snap the gizmo's own local
  // rotation. The stepping of the angle during the drag does not depend on it.
  void setSnapRotationToAxis(bool on) { setOption(kSnapRotation, on); }
  bool shouldSnapRotationToAxis() const { return mOptions & kSnapRotation; }
  void restrictPositionBetweenNearFar(bool on) { setOption(kRestrictNearFar, on); }
  bool shouldRestrictPositionBetweenNearFar() const { return mOptions & kRestrictNearFar; }
  void setExpectedPixelSize(float size) { mPixelSize = size; }
  float getExpectedPixelSize() const { return mPixelSize; }
  void setScaleReference(const Wm4::Vector3<float>& scale) { mScaleReference = scale; }
  Wm4::Vector3<float> getScaleReference() const { return mScaleReference; }

  /// The kinds generate nothing of their own: their lines are children.
  void getChildrenQzGeometries(std::vector<qzPointer<qzGeometry>>&) const {}
  // There is nothing to upload at this level, so it succeeds without doing any work.
  bool loadGPUResources() { return true; }

  std::uint32_t setDirtyDown(bool down) override;
  void UpdateWorldData() override;
  void UpdateWorldData_Flags() override;

  const qzGizmoNodeTranslate& getTranslateKind() const { return mKinds->translate; }
  const qzGizmoNodeRotate& getRotateKind() const { return mKinds->rotate; }
  const qzGizmoNodeScale& getScaleKind() const { return mKinds->scale; }

protected:
  void setActiveState(unsigned axis, bool active);
  void setCenterOffset(const Wm4::Vector3<float>& offset);

private:
  // Each option has its own bit, so they combine freely in mOptions: uniform scale and rotation
  // snapping together give 3, and clearing the snapping leaves 3 & ~2 = 1.
  static constexpr unsigned char kUniformScale = 1, kSnapRotation = 2, kRestrictNearFar = 4;
  struct Kinds {
    qzGizmoNodeTranslate translate;
    qzGizmoNodeRotate rotate;
    qzGizmoNodeScale scale;
  };

  void setOption(unsigned char bit, bool on) { mOptions = on ? (mOptions | bit) : (mOptions & ~bit); }
  void showKinds(bool translate, bool rotate, bool scale);
  void applyColors(int highlighted);
  const Wm4::ColorRGBA* currentAxisColor(unsigned axis) const;
  void referencesChanged();

  std::unique_ptr<Kinds> mKinds;
  // Entries may be null, and code that walks the list has to test for it. These are plain
  // pointers, so an object must be taken out before it is destroyed.
  std::vector<qzSpatial*> mReferences;
  std::vector<qzGenericTransformation<float>> mStartWorld;
  std::vector<qzGenericTransformation<float>> mInverseParentWorld;
  Wm4::Vector3<float> mRotationCenter = Wm4::Vector3<float>::ZERO;
  Wm4::Vector3<float> mCenterOffset = Wm4::Vector3<float>::ZERO;
  Wm4::Vector3<float> mScaleReference{1.0f, 1.0f, 1.0f};
  // The controller passes this size, in pixels, along with the viewport height each time it places
  // the node.
  float mPixelSize = 60.0f;
  // A new node cannot be picked until it is given one of the three modes with axes.
  GizmoMode mMode = GIZMO_CONSTRUCTING;
  unsigned char mOptions = 0;

  // Friendship opens the protected calls to the controllers: qzGizmoControllerRotate uses
  // setActiveState() and qzGizmoController uses setCenterOffset().
  friend class qzGizmoControllerRotate;
  friend class qzGizmoControllerScale;
  friend class qzGizmoController;
};

} // namespace qz
