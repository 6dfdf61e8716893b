#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

namespace qz {

qzGenericControllerInterface::~qzGenericControllerInterface() = default;
void qzGenericControllerInterface::beforeDraw(qzGenericRenderingContext*) {}
void qzGenericControllerInterface::newPipeline() {}
void qzGenericControllerInterface::setVisibleProducter(const std::vector<qzVisibleSetProducer*>&) {}
void qzGenericControllerInterface::setControllerEnabled(bool enabled) { mEnabled = enabled; }

qzEngineInterface::~qzEngineInterface() = default;
qzVisibleSetProducer::~qzVisibleSetProducer() = default;
qzStatisticsCollector::~qzStatisticsCollector() = default;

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
