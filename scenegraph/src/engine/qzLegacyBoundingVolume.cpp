/*
 * Gives the volume base class its run-time type and registers a factory under that type's name.
 */
#include <qzSceneGraph/qzLegacyBoundingVolume.h>

namespace qz {

const qzRtti qzLegacyBoundingVolume::TYPE("qzCore.qzLegacyBoundingVolume", &qzObject::TYPE);
const qzRtti& qzLegacyBoundingVolume::GetType() const { return TYPE; }
// Yields no object, so a caller must handle null.
qzRttiInterface* qzLegacyBoundingVolume::Factory(qzBaseStream&) { return nullptr; }
void qzLegacyBoundingVolume::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLegacyBoundingVolume::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
