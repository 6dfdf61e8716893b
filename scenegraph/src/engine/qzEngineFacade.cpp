#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>

namespace qz {

const qzRtti qzGlobalState::TYPE("qzCore.qzGlobalState", &qzObject::TYPE);
const qzRtti& qzGlobalState::GetType() const { return TYPE; }
qzRttiInterface* qzGlobalState::Factory(qzBaseStream&) { return nullptr; }
void qzGlobalState::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzGlobalState::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

const qzRtti qzLegacyBoundingVolume::TYPE("qzCore.qzLegacyBoundingVolume", &qzObject::TYPE);
const qzRtti qzLegacySphereBV::TYPE("qzCore.qzLegacySphereBV", &qzLegacyBoundingVolume::TYPE);
const qzRtti qzLegacyBoxBV::TYPE("qzCore.qzLegacyBoxBV", &qzLegacyBoundingVolume::TYPE);
const qzRtti& qzLegacyBoundingVolume::GetType() const { return TYPE; }
const qzRtti& qzLegacySphereBV::GetType() const { return TYPE; }
const qzRtti& qzLegacyBoxBV::GetType() const { return TYPE; }
qzRttiInterface* qzLegacyBoundingVolume::Factory(qzBaseStream&) { return nullptr; }
void qzLegacyBoundingVolume::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLegacyBoundingVolume::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

qzCuller::qzCuller() = default;
qzCuller::~qzCuller() = default;

void qzCuller::PushPlane(const Wm4::Plane3<float>& plane) {
  if (mPlaneQuantity < kMaxPlanes) mPlanes[mPlaneQuantity++] = plane;
}

void qzCuller::PopPlane() {
  if (mPlaneQuantity > kFrustumPlanes) --mPlaneQuantity;
}

bool qzCuller::IsVisible(const qzBoundingVolume& bound) {
  if (!bound.isValid()) return false;
  // A plane's bit set in the state means it still has to be tested; a bound
  // wholly inside a plane clears its bit for the subtree.
  std::uint32_t mask = 1;
  for (int i = 0; i < mPlaneQuantity; ++i, mask <<= 1) {
    if ((mPlaneState & mask) == 0) continue;
    const int side = bound.whichSide(mPlanes[i]);
    if (side < 0) return false;
    if (side > 0) mPlaneState &= ~mask;
  }
  return true;
}

void qzCuller::Insert(qzRenderableSpatial* spatial) { mVisible.push_back(spatial); }

} // namespace qz
