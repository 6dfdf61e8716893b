/*
 * Gives the generic controller empty hooks for drawing, pipeline changes and visible sets, plus
 * the setter of its enabled flag. Also defines the defaulted destructors of three types on the
 * engine's side.
 */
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

} // namespace qz
