/*
 * Gives the instance-count metadata its run-time type, its comparison and cloning, and its
 * creation from a stream. The name held by TYPE is also the key under which Factory is registered
 * and removed.
 */
#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

const qzRtti qzInstanceCounterMetadata::TYPE("qzCore.qzInstanceCounterMetadata", &qzMetadataInterface::TYPE);
const int qzInstanceCounterMetadata::MetadataTypeId;

qzInstanceCounterMetadata::qzInstanceCounterMetadata(std::uint32_t noInstances)
    : qzMetadataInterface(MetadataTypeId), mNoInstances(noInstances) {}

qzInstanceCounterMetadata::~qzInstanceCounterMetadata() = default;

const qzRtti& qzInstanceCounterMetadata::GetType() const { return TYPE; }

bool qzInstanceCounterMetadata::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzMetadataInterface::Equals(other);
}

// Fills a target that already exists; a null target or one of another type gives false, and no
// object is made here.
bool qzInstanceCounterMetadata::Clone(qzRttiInterface*& target) const {
  return target && target->IsDerived(TYPE) && qzMetadataInterface::Clone(target);
}

// Starts from the default count and lets Load fill the object.
qzRttiInterface* qzInstanceCounterMetadata::Factory(qzBaseStream& stream) {
  auto* counter = new qzInstanceCounterMetadata();
  counter->Load(stream, new qzLink(counter));
  return counter;
}

void qzInstanceCounterMetadata::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzInstanceCounterMetadata::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
