/*
 * Gives the metadata classes a common base: Equals and Clone add a type test to the qzObject
 * versions, updateMetaData does nothing unless overridden, and Factory returns null.
 */
#include <qzSceneGraph/qzMetadataInterface.h>

namespace qz {

const qzRtti qzMetadataInterface::TYPE("qzCore.qzMetadataInterface", &qzObject::TYPE);

qzMetadataInterface::~qzMetadataInterface() = default;

const qzRtti& qzMetadataInterface::GetType() const { return TYPE; }

bool qzMetadataInterface::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzObject::Equals(other);
}

// A null target is refused here; derived classes allocate the object before they call this.
bool qzMetadataInterface::Clone(qzRttiInterface*& target) const {
  return target && target->IsDerived(TYPE) && qzObject::Clone(target);
}

void qzMetadataInterface::updateMetaData(qzSpatial*) {}

qzRttiInterface* qzMetadataInterface::Factory(qzBaseStream&) { return nullptr; }
void qzMetadataInterface::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzMetadataInterface::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
