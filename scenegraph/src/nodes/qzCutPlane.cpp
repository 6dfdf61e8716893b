/*
 * A cut plane placed in the scene as a spatial: its world transform defines the plane, while
 * colour and two switches are stored beside it. The id is set at construction and isn't part of
 * the saved record.
 */
#include <qzSceneGraph/qzCutPlane.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

const qzRtti qzCutPlane::TYPE("qzCore.qzCutPlane", &qzSpatial::TYPE);

qzCutPlane::qzCutPlane() : mId(kNoId) {}
qzCutPlane::qzCutPlane(std::uint16_t id) : mId(id) {}
qzCutPlane::~qzCutPlane() = default;
const qzRtti& qzCutPlane::GetType() const { return TYPE; }

std::uint32_t qzCutPlane::setDirtyDown(bool down) {
  addOwnFlags(down ? 0x4000u : std::uint32_t(SF_WORLD_DATA));
  return getDirtinessFlags();
}

// The normal is the first column of the world rotation and the plane passes through the world
// translation. An unrotated plane at (5, 0, 0) gives (1, 0, 0, -5), so a point at x = 7 evaluates
// to 2.
Wm4::Vector4<float> qzCutPlane::getPlaneEquation() const {
  const qzGenericTransformation<float>& world = getWorldTransform();
  const Wm4::Vector3<float> normal = world.GetRotate().GetColumn(0);
  return Wm4::Vector4<float>(normal[0], normal[1], normal[2], -normal.Dot(world.GetTranslate()));
}

// Finds the position of the one set bit by binary search over masks: 0x20 hits the masks for 4 and
// 1, giving 5. The id must have exactly one bit set; 0 also gives 0, and 6 gives 3.
int qzCutPlane::ComputeBitIndexFromCutPlaneId(std::uint32_t id) {
  return (id > 0xFFFFu ? 16 : 0) | (id & 0xFF00FF00u ? 8 : 0) | (id & 0xF0F0F0F0u ? 4 : 0) |
         (id & 0xCCCCCCCCu ? 2 : 0) | (id & 0xAAAAAAAAu ? 1 : 0);
}

void qzCutPlane::Save(qzBaseStream& stream) const {
  qzSpatial::Save(stream);
  stream.Write(mColor);
  stream.Write(mEnabled);
  stream.Write(mSceneBoxCulling);
}

// The constant must match the bytes Save writes after the base record.
int qzCutPlane::GetDiskUsed(const qzBaseStream& stream) const { return qzSpatial::GetDiskUsed(stream) + 14; }

void qzCutPlane::Load(qzBaseStream& stream, qzLink* link) {
  qzSpatial::Load(stream, link);
  stream.Read(mColor);
  stream.Read(mEnabled);
  stream.Read(mSceneBoxCulling);
}

bool qzCutPlane::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzSpatial::Equals(other) &&
         static_cast<const qzCutPlane*>(other)->mColor == mColor;
}

bool qzCutPlane::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzCutPlane();
  if (!target->IsDerived(TYPE)) return false;
  static_cast<qzCutPlane*>(target)->mColor = mColor;
  return qzSpatial::Clone(target);
}

qzRttiInterface* qzCutPlane::Factory(qzBaseStream& stream) {
  auto* plane = new qzCutPlane();
  plane->Load(stream, new qzLink(plane));
  return plane;
}

void qzCutPlane::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCutPlane::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
