#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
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

qzGenericControllerInterface::~qzGenericControllerInterface() = default;
void qzGenericControllerInterface::beforeDraw(qzGenericRenderingContext*) {}
void qzGenericControllerInterface::newPipeline() {}
void qzGenericControllerInterface::setVisibleProducter(const std::vector<qzVisibleSetProducer*>&) {}
void qzGenericControllerInterface::setControllerEnabled(bool enabled) { mEnabled = enabled; }

qzEngineInterface::~qzEngineInterface() = default;
qzVisibleSetProducer::~qzVisibleSetProducer() = default;
qzStatisticsCollector::~qzStatisticsCollector() = default;

} // namespace qz
