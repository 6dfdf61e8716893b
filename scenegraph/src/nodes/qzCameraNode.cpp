/*
 * Ties a camera to a node so that the camera follows the node's world transform. Attaching a
 * camera copies its frame into the node's local transform; from then on data flows the other way,
 * and each world update writes the world transform back into the camera. The facing convention
 * decides which rotation column holds which camera axis, and both directions must use the same
 * mapping. Loading happens in two steps: Load reads the camera's reference and Link resolves it.
 */
#include <qzSceneGraph/qzCameraNode.h>

#include "qzCarriedObject.h"

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;

const qzStreamVersion kConventionVersion(5, 14);

// The order matters: under FACING_POSITIVE_X these values are used directly as column indices.
enum Axis { AXIS_D, AXIS_U, AXIS_R };

/// Column of the rotation that holds each camera axis under a convention,
/// and whether it holds the axis negated; -1 for another convention.
int columnOf(qzCameraNode::FacingConvention convention, int axis, bool& negated) {
  negated = false;
  if (convention == qzCameraNode::FACING_POSITIVE_X) return axis;
  if (convention != qzCameraNode::FACING_NEGATIVE_Z) return -1;
  if (axis == AXIS_D) {
    negated = true;
    return 2;
  }
  return axis == AXIS_U ? 1 : 0;
}

// Reads one camera axis back out of a rotation. Under FACING_NEGATIVE_Z an identity rotation gives
// D = (0, 0, -1), U = (0, 1, 0) and R = (1, 0, 0). An unknown convention gives the zero vector.
V3 axisOf(const Wm4::Matrix3<float>& rotation, qzCameraNode::FacingConvention convention, int axis) {
  bool negated = false;
  const int column = columnOf(convention, axis, negated);
  if (column < 0) return V3::ZERO;
  const V3 vector = rotation.GetColumn(column);
  return negated ? -vector : vector;
}

} // namespace

const qzRtti qzCameraNode::TYPE("qzCore.qzCameraNode", &qzNode::TYPE);

qzCameraNode::qzCameraNode(qzCamera* camera, FacingConvention convention) : mCamera(camera), mFacing(convention) {
  if (!mCamera) return;
  takeFrameFromCamera();
  setDirty(0, true, false);
}

qzCameraNode::~qzCameraNode() = default;
const qzRtti& qzCameraNode::GetType() const { return TYPE; }

// Needs a non-null mCamera, which both callers check. It doesn't mark the node dirty, so the
// callers follow it with setDirty or UpdateGS. The column layouts must mirror columnOf; under an
// unknown convention only the translation is taken.
void qzCameraNode::takeFrameFromCamera() {
  qzGenericTransformation<float>& local = editLocalTransform(false);
  local.SetTranslate(mCamera->GetLocation());
  const qzCamera& camera = *mCamera;
  if (mFacing == FACING_POSITIVE_X)
    local.SetRotate(Wm4::Matrix3<float>(camera.GetDVector(), camera.GetUVector(), camera.GetRVector(), true));
  else if (mFacing == FACING_NEGATIVE_Z)
    local.SetRotate(Wm4::Matrix3<float>(camera.GetRVector(), camera.GetUVector(), -camera.GetDVector(), true));
}

// The camera's current frame is taken as the node's local frame, not as a world frame. Passing
// null detaches the camera and leaves the node's transform alone.
void qzCameraNode::SetCamera(qzCamera* camera) {
  mCamera = camera;
  if (!mCamera) return;
  takeFrameFromCamera();
  UpdateGS(true);
}

// Marks the node before the caller makes its edits through the returned pointer, which is null
// without a camera. A frustum change takes precedence when both arguments are true.
qzCamera* qzCameraNode::editCamera(bool frameChanged, bool frustumChanged) {
  if (frustumChanged)
    setDirty(SF_CAMERA, true, false);
  else if (frameChanged)
    setDirty(0, true, false);
  return mCamera;
}

// Overwrites the camera's frame, so a frame set directly on the camera lasts only until the next
// world update.
void qzCameraNode::moveCameraToWorldFrame() {
  // Under an unknown convention axisOf returns zero vectors, which can't form a frame, so the
  // camera is left as it is.
  if (mFacing != FACING_POSITIVE_X && mFacing != FACING_NEGATIVE_Z) return;
  const qzGenericTransformation<float>& world = getWorldTransform();
  const Wm4::Matrix3<float>& rotation = world.GetRotate();
  mCamera->SetFrame(world.GetTranslate(), axisOf(rotation, mFacing, AXIS_D), axisOf(rotation, mFacing, AXIS_U),
                    axisOf(rotation, mFacing, AXIS_R));
}

void qzCameraNode::UpdateWorldData() {
  // The base call has to come first, because the camera is placed from the world transform it
  // updates.
  qzNode::UpdateWorldData();
  if (mCamera) moveCameraToWorldFrame();
}

void qzCameraNode::UpdateWorldData_Flags() {
  qzNode::UpdateWorldData_Flags();
  if (!mCamera) return;
  moveCameraToWorldFrame();
  // Must follow the move, as the view matrix is built from the new frame.
  mCamera->updateMatrices();
}

std::uint32_t qzCameraNode::setDirtyDown(bool down) {
  const std::uint32_t flags = qzNode::setDirtyDown(down);
  // Adds this node's own bits to those the base call returned; the result is the full set of flags
  // after the merge.
  addOwnFlags(flags | (down ? 0x2080u : 0x5u));
  return getDirtinessFlags();
}

// ------------------------------------------------------------------ local frame

void qzCameraNode::setLocalTranslate(const V3& translate, bool setDirtyFlag) {
  editLocalTransform(false).SetTranslate(translate);
  if (setDirtyFlag) setDirty(0, true, false);
}

V3 qzCameraNode::getLocalDVector() const { return axisOf(getLocalTransform().GetRotate(), mFacing, AXIS_D); }
V3 qzCameraNode::getLocalUVector() const { return axisOf(getLocalTransform().GetRotate(), mFacing, AXIS_U); }
V3 qzCameraNode::getLocalRVector() const { return axisOf(getLocalTransform().GetRotate(), mFacing, AXIS_R); }

// Replaces one rotation column and leaves the other two, so the matrix may not be a rotation until
// all three axes are set. To change a whole frame, pass setDirtyFlag as true only with the last
// axis. An unknown convention leaves the rotation unchanged.
void qzCameraNode::setLocalAxis(int axis, const V3& vector, bool setDirtyFlag) {
  qzGenericTransformation<float>& local = editLocalTransform(false);
  Wm4::Matrix3<float> rotation = local.GetRotate();
  bool negated = false;
  const int column = columnOf(mFacing, axis, negated);
  if (column >= 0) rotation.SetColumn(column, negated ? -vector : vector);
  local.SetRotate(rotation);
  if (setDirtyFlag) setDirty(0, true, false);
}

void qzCameraNode::setLocalDVector(const V3& d, bool setDirtyFlag) { setLocalAxis(AXIS_D, d, setDirtyFlag); }
void qzCameraNode::setLocalUVector(const V3& u, bool setDirtyFlag) { setLocalAxis(AXIS_U, u, setDirtyFlag); }
void qzCameraNode::setLocalRVector(const V3& r, bool setDirtyFlag) { setLocalAxis(AXIS_R, r, setDirtyFlag); }

// ------------------------------------------------------------------ persistence

void qzCameraNode::Save(qzBaseStream& stream) const {
  qzNode::Save(stream);
  detail::saveCarried(stream, mCamera);
  if (stream.GetVersion() >= kConventionVersion) stream.Write(std::int32_t(mFacing));
}

int qzCameraNode::GetDiskUsed(const qzBaseStream& stream) const {
  return qzNode::GetDiskUsed(stream) + detail::kCarriedKeyBytes + (stream.GetVersion() >= kConventionVersion ? 4 : 0);
}

void qzCameraNode::Load(qzBaseStream& stream, qzLink* link) {
  qzNode::Load(stream, link);
  detail::readReference(stream, link);
  if (stream.GetVersion() >= kConventionVersion) {
    // The value is cast without a range check; columnOf answers -1 for conventions it doesn't
    // know. Records older than kConventionVersion leave mFacing as constructed.
    std::int32_t facing = FACING_POSITIVE_X;
    stream.Read(facing);
    mFacing = FacingConvention(facing);
  }
}

void qzCameraNode::Link(qzBaseStream& stream, qzLink* link) {
  qzNode::Link(stream, link);
  detail::linkReference(stream, link, mCamera);
}

bool qzCameraNode::Register(qzBaseStream& stream) const {
  // The camera is registered only when the node's own registration succeeds, and its result
  // doesn't affect the return value.
  return qzNode::Register(stream) && detail::registerCarried(stream, mCamera);
}

bool qzCameraNode::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzNode::Equals(other);
}

bool qzCameraNode::Clone(qzRttiInterface*& target) const { return detail::cloneNode(*this, target); }

qzObject* qzCameraNode::GetObjectByName(const std::string& name) {
  // The node's own search wins; the camera is asked only when that finds nothing.
  return detail::carriedByName(qzNode::GetObjectByName(name), mCamera, name);
}

void qzCameraNode::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzNode::GetAllObjectsByName(name, objects);
  detail::allCarriedByName(mCamera, name, objects);
}

qzObject* qzCameraNode::GetObjectByID(std::uint64_t id) {
  return detail::carriedByID(qzNode::GetObjectByID(id), mCamera, id);
}

qzRttiInterface* qzCameraNode::Factory(qzBaseStream& stream) {
  auto* node = new qzCameraNode();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzCameraNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCameraNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
