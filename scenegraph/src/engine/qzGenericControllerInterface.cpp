#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <cmath>

namespace qz {

qzGenericRenderingContext::~qzGenericRenderingContext() = default;

void qzGenericRenderingContext::beforeControllerUpdate() {
  const auto now = static_cast<std::int64_t>(std::floor(qzEngineClock::NowMs()));
  mElapsedTimeMs = now - mLastUpdateTimeMs;
  mLastUpdateTimeMs = now;
}

qzGenericControllerInterface::~qzGenericControllerInterface() = default;
void qzGenericControllerInterface::beforeDraw(qzGenericRenderingContext*) {}
void qzGenericControllerInterface::newPipeline() {}
void qzGenericControllerInterface::setVisibleProducter(const std::vector<qzVisibleSetProducer*>&) {}
void qzGenericControllerInterface::setControllerEnabled(bool enabled) { mEnabled = enabled; }

} // namespace qz
