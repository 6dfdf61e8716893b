/*
 * Holds the three manipulators, shows the one for the current mode and moves the referenced
 * objects. A drag first calls storeOriginalTransform, then passes its total transform to
 * applyWorldTransformForReferencedObjects, which works from those stored starts. The start arrays
 * run parallel to mReferences and are dropped when the list changes. Separately,
 * calculateFrameFromObjectWorldTranform places the gizmo at a steady pixel size and
 * updateCameraFacing turns the translation arrows towards the viewer. Colour and transform changes
 * mark the node dirty only when something really differs.
 */
#include <qz3DManipulation/qzGizmoNode.h>

#include "qzGizmoKindSupport.h"
#include "qzGizmoMath.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cmath>
#include <unordered_set>

namespace qz {

const qzRtti qzGizmoNode::TYPE("qzCore.qzGizmoNode", &qzNode::TYPE);
const Wm4::ColorRGB qzGizmoNode::csColors[3] = {
    {0.977f, 0.325f, 0.409f}, {0.339f, 0.781f, 0.324f}, {0.355f, 0.511f, 0.955f}};
const Wm4::ColorRGB qzGizmoNode::csColorsHighlight[3] = {
    {0.732f, 0.0f, 0.227f}, {0.016f, 0.565f, 0.111f}, {0.030f, 0.321f, 0.731f}};
const Wm4::Vector3<float> qzGizmoNode::csAxes[3] = {Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                                                    Wm4::Vector3<float>::UNIT_Z};

namespace {

using tVector = Wm4::Vector3<float>;

// A reference below another one rides along with it: moving it too would
// apply the drag twice.
bool hasMovedAncestor(const qzSpatial& object, const std::unordered_set<const qzSpatial*>& moved) {
  for (const qzSpatial* parent = object.getParent(); parent; parent = parent->getParent())
    if (moved.count(parent)) return true;
  return false;
}

} // namespace

// All three kinds are built once and changing mode only switches their visibility. The node itself
// starts culled, so choosing a mode is not enough to make it appear.
qzGizmoNode::qzGizmoNode() : mKinds(std::make_unique<Kinds>()) {
  mKinds->translate.build(*this);
  mKinds->rotate.build(*this, 64);
  mKinds->scale.build(*this);
  showKinds(false, false, false);
  mMode = GIZMO_NONE;
  setCullingMode(CULL_ALWAYS);
}

qzGizmoNode::~qzGizmoNode() = default;

const qzRtti& qzGizmoNode::GetType() const { return TYPE; }

void qzGizmoNode::showKinds(bool translate, bool rotate, bool scale) {
  mKinds->translate.show(translate);
  mKinds->rotate.show(rotate);
  mKinds->scale.show(scale);
}

void qzGizmoNode::setMode(GizmoMode mode) {
  // Hiding everything first means that a mode without a manipulator leaves nothing on show.
  showKinds(false, false, false);
  if (mode == GIZMO_TRANSLATE) {
    mKinds->translate.show(true);
  } else if (mode == GIZMO_ROTATE) {
    mKinds->rotate.show(true);
    // The rotation centre is stored instead of being recomputed on use, so it stays put while the
    // objects turn. It is refreshed here, when the references change and when the offset changes.
    mRotationCenter = getCenterReferences();
  } else if (mode == GIZMO_SCALE) {
    mKinds->scale.show(true);
  }
  mMode = mode;
}

void qzGizmoNode::setEnabledAxis(GizmoMode mode, unsigned char mask) {
  switch (mode) {
  case GIZMO_TRANSLATE: mKinds->translate.setEnabledAxis(mask); break;
  case GIZMO_ROTATE: mKinds->rotate.setEnabledAxis(mask); break;
  case GIZMO_SCALE: mKinds->scale.setEnabledAxis(mask); break;
  default: break;
  }
  showKinds(mode == GIZMO_TRANSLATE, mode == GIZMO_ROTATE, mode == GIZMO_SCALE);
}

// Bit i of the mask stands for axis i. Without a manipulator mode the mask is 0, so hover tests
// find no axis.
unsigned char qzGizmoNode::getEnabledAxis(GizmoMode mode) const {
  switch (mode) {
  case GIZMO_TRANSLATE: return mKinds->translate.getEnabledAxis();
  case GIZMO_ROTATE: return mKinds->rotate.getEnabledAxis();
  case GIZMO_SCALE: return mKinds->scale.getEnabledAxis();
  default: return 0;
  }
}

void qzGizmoNode::setHighlightColor(GizmoMode mode, const Wm4::ColorRGBA& color) {
  switch (mode) {
  case GIZMO_TRANSLATE: mKinds->translate.setHighlightColor(color); break;
  case GIZMO_ROTATE: mKinds->rotate.setHighlightColor(color); break;
  case GIZMO_SCALE: mKinds->scale.setHighlightColor(color); break;
  default: break;
  }
}

// Null means that the current mode has no manipulator; the colour methods use this as their test
// before they read or apply anything.
const Wm4::ColorRGBA* qzGizmoNode::currentAxisColor(unsigned axis) const {
  switch (mMode) {
  case GIZMO_TRANSLATE: return &mKinds->translate.axisColor(axis);
  case GIZMO_ROTATE: return &mKinds->rotate.axisColor(axis);
  case GIZMO_SCALE: return &mKinds->scale.axisColor(axis);
  default: return nullptr;
  }
}

void qzGizmoNode::applyColors(int highlighted) {
  switch (mMode) {
  case GIZMO_TRANSLATE: mKinds->translate.applyColors(highlighted); break;
  case GIZMO_ROTATE: mKinds->rotate.applyColors(highlighted); break;
  case GIZMO_SCALE: mKinds->scale.applyColors(highlighted); break;
  default: break;
  }
}

void qzGizmoNode::applyDefaultColors() {
  if (!currentAxisColor(0)) return;
  bool changed = false;
  // The comparison must come before applyColors, which would hide any difference. Resetting
  // colours that are already plain then does not mark the node dirty.
  for (unsigned i = 0; i < 3; ++i) changed |= *currentAxisColor(i) != impl::opaque(csColors[i]);
  applyColors(-1);
  if (changed) setDirty(0, true, false);
}

void qzGizmoNode::highlight(unsigned axis) {
  if (axis >= 3 || !currentAxisColor(axis)) return;
  // Kept as a copy, because the pointer leads to the manipulator's current colour, which
  // applyColors may change.
  const Wm4::ColorRGBA before = *currentAxisColor(axis);
  applyColors(int(axis));
  if (before != *currentAxisColor(axis)) setDirty(0, true, false);
}

// Only rotation and scale have an active state; in the other modes the call does nothing.
void qzGizmoNode::setActiveState(unsigned axis, bool active) {
  if (mMode == GIZMO_ROTATE) mKinds->rotate.setActiveState(axis, active);
  else if (mMode == GIZMO_SCALE) mKinds->scale.setActiveState(axis, active);
}

void qzGizmoNode::referencesChanged() {
  applyDefaultColors();
  if (mMode == GIZMO_ROTATE) mRotationCenter = getCenterReferences();
}

// A null object gives a list with one null entry, which the loops over the references skip.
void qzGizmoNode::setReferenceObject(qzSpatial* object) { setReferenceObjects(std::vector<qzSpatial*>(1, object)); }

void qzGizmoNode::setReferenceObjects(const std::vector<qzSpatial*>& objects) {
  // The start transforms of a drag in progress belong to the objects it
  // started with: other objects must not take them (and jump there).
  if (objects != mReferences) {
    mStartWorld.clear();
    mInverseParentWorld.clear();
  }
  mReferences = objects;
  referencesChanged();
}

// Averages the centres of the objects' world bounds, using an object's own origin when its bound
// has no radius. Centres at X = 0 and X = 4 plus a null entry give 2, because the null is not
// counted. With no objects the result is the offset alone.
Wm4::Vector3<float> qzGizmoNode::getCenterReferences() const {
  tVector sum = tVector::ZERO;
  int count = 0;
  for (const qzSpatial* object : mReferences) {
    if (!object) continue;
    const qzBoundingVolume& bound = object->getWorldBound();
    sum += bound.getRadius() > 0.0f ? bound.getCenter() : object->getWorldTransform().GetTranslate();
    ++count;
  }
  // Null entries do not pull the centre towards the origin.
  if (count > 0) sum /= float(count);
  return sum + mCenterOffset;
}

void qzGizmoNode::setCenterOffset(const Wm4::Vector3<float>& offset) {
  mCenterOffset = offset;
  if (mMode == GIZMO_ROTATE) mRotationCenter = getCenterReferences();
}

void qzGizmoNode::storeOriginalTransform() {
  // Sized to the whole list, null entries included, so that index i means the same object in all
  // three arrays.
  mStartWorld.assign(mReferences.size(), qzGenericTransformation<float>());
  mInverseParentWorld.assign(mReferences.size(), qzGenericTransformation<float>());
  for (std::size_t i = 0; i < mReferences.size(); ++i) {
    qzSpatial* object = mReferences[i];
    if (!object) continue;
    mStartWorld[i] = object->getWorldTransform();
    // An object without a parent keeps the default transform here. The inverse is taken once, at
    // the start of the drag, and reused for each move.
    if (const qzSpatial* parent = object->getParent()) parent->getWorldTransform().Inverse(mInverseParentWorld[i]);
  }
}

void qzGizmoNode::applyWorldTransformForReferencedObjects(const qzGenericTransformation<float>& transform) {
  // The references may have changed since the drag started.
  const std::size_t stored = std::min(mReferences.size(), mStartWorld.size());
  std::unordered_set<const qzSpatial*> moved;
  // Ignored objects are left out of the set because they are not moved; an object below one must
  // therefore still be moved itself.
  for (std::size_t i = 0; i < stored; ++i)
    if (mReferences[i] && !mReferences[i]->isIgnored()) moved.insert(mReferences[i]);
  for (std::size_t i = 0; i < stored; ++i) {
    qzSpatial* object = mReferences[i];
    if (!object || object->isIgnored() || hasMovedAncestor(*object, moved)) continue;
    qzGenericTransformation<float>& world = object->editWorldTransform(false);
    // Works from the start transform, not the current one, so repeated calls do not add up: an
    // object starting at X = 5 goes to 7 for a drag of 2 and to 8 for a later drag of 3. Both
    // transforms are written, the local one being the inverse of the parent's world times the new
    // world; under a parent at X = 1, the 7 becomes a local 6.
    world.Product(transform, mStartWorld[i]);
    object->editLocalTransform(false).Product(mInverseParentWorld[i], world);
    object->setDirty(1, true, false);
    object->forceIgnore(true, false, false);
    object->UpdateGS_Flags();
    object->forceIgnore(false, false, false);
  }
}

// Takes a world transform and stores it as the local one by removing the parent's part. Without a
// parent the two are the same.
void qzGizmoNode::applyWorldTransformation(const qzGenericTransformation<float>& transform) {
  qzGenericTransformation<float> local = transform;
  if (const qzSpatial* parent = getParent()) {
    qzGenericTransformation<float> inverse;
    parent->getWorldTransform().Inverse(inverse);
    local.Product(inverse, transform);
  }
  // Comparing first avoids an edit, and the update it asks for, when the gizmo has not moved.
  if (local != getLocalTransform()) editLocalTransform(true) = local;
}

void qzGizmoNode::calculateFrameFromObjectWorldTranform(const qzGenericTransformation<float>& transform,
                                                       const qzCamera& camera, float pixelSize,
                                                       int viewportHeight) {
  // A general matrix has no separate rotation to read, so the gizmo stays where it was.
  if (!transform.IsRSMatrix()) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "The gizmo must have an RS matrix (zGizmoNode::calculateFrameFromObjectWorldTranform)";
    return;
  }
  const float scale = ComputeGizmoScale(camera, transform.GetTranslate(), pixelSize, viewportHeight);
  qzGenericTransformation<float> frame;
  // Only the object's translation and rotation are copied. Its scale is left out, since the
  // gizmo's size comes from the pixel size alone.
  if (!transform.IsIdentity()) {
    if (transform.GetTranslate() != tVector::ZERO) frame.SetTranslate(transform.GetTranslate());
    frame.SetRotate(transform.GetRotate());
  }
  if (scale != 1.0f) frame.SetUniformScale(scale);
  applyWorldTransformation(frame);
}

void qzGizmoNode::updateCameraFacing(const qzCamera& camera) {
  const qzGenericTransformation<float>& world = getWorldTransform();
  Wm4::Matrix3<float> rotation = world.GetMatrix();
  // Under a uniform scale each row of the world matrix has that scale as its length, so
  // normalising the rows leaves the pure rotation.
  for (int row = 0; row < 3; ++row) {
    tVector r(rotation(row, 0), rotation(row, 1), rotation(row, 2));
    r.Normalize();
    for (int column = 0; column < 3; ++column) rotation(row, column) = r[column];
  }
  const tVector& centre = world.GetTranslate();
  for (const qzPointer<qzLine>& arrow : mKinds->translate.mArrows) {
    const tVector tip = arrow->getWorldTransform().GetTranslate();
    tVector axis = tip - centre;
    axis.Normalize();
    tVector view = tip - camera.GetLocation();
    // With the camera almost on the tip there is no direction to normalise, so the view direction
    // is used.
    if (view.Length() < 1e-6f) view = camera.GetDVector();
    else view.Normalize();
    const tVector fallbacks[2] = {camera.GetDVector(), camera.GetRVector()};
    // An axis within about 8 degrees of the view gives a poor cross product. The camera's forward
    // direction is tried next; if that is also too close to the axis, the right vector is nearly
    // perpendicular to it and needs no test of its own.
    for (const tVector& fallback : fallbacks) {
      if (std::fabs(axis.Dot(view)) < 0.99f) break;
      view = fallback;
    }
    const tVector side = axis.UnitCross(view);
    // The wanted world basis is the axis, the side and their cross product. Multiplying by the
    // transposed gizmo rotation turns it into the arrow's local rotation, as the gizmo's own
    // rotation is applied on top.
    const Wm4::Matrix3<float> facing = rotation.TransposeTimes(Wm4::Matrix3<float>(axis, side, axis.Cross(side), true));
    if (arrow->getLocalTransform().GetRotate() != facing) arrow->editLocalTransform(true).SetRotate(facing);
  }
}

float qzGizmoNode::ComputeGizmoScale(const qzCamera& camera, const Wm4::Vector3<float>& position, float pixelSize,
                                     int viewportHeight) {
  // The gizmo qualifier is needed: inside the class the plain name would find this method and call
  // it again. The three methods below follow the same pattern.
  return gizmo::ComputeGizmoScale(camera, position, pixelSize, viewportHeight);
}

void qzGizmoNode::ComputeHomotheticTransform(const Wm4::Vector3<float>& scale, const Wm4::Matrix3<float>& rotation,
                                             const Wm4::Vector3<float>& center, qzGenericTransformation<float>& out) {
  gizmo::ComputeHomotheticTransform(scale, rotation, center, out);
}

void qzGizmoNode::ComputeRotation(const Wm4::Vector3<float>& axis, float angle, const Wm4::Vector3<float>& center,
                                  qzGenericTransformation<float>& out) {
  gizmo::ComputeRotation(axis, angle, center, out);
}

void qzGizmoNode::ExtractRotation(const qzGenericTransformation<float>& transform, Wm4::Matrix3<float>& out) {
  gizmo::ExtractRotation(transform, out);
}

std::uint32_t qzGizmoNode::setDirtyDown(bool down) {
  const std::uint32_t result = qzNode::setDirtyDown(down);
  // Adds this node's own flags to those set by the base class; the flags are then read again so
  // that the caller sees the additions.
  addOwnFlags(result | (down ? 0x2001u : 0x1u));
  return getDirtinessFlags();
}

void qzGizmoNode::UpdateWorldData() { qzNode::UpdateWorldData(); }

void qzGizmoNode::UpdateWorldData_Flags() { qzNode::UpdateWorldData_Flags(); }

} // namespace qz
