/*
 * Adds the description data to what qzSpatial does: linking and comparing rely on qzSpatial alone,
 * while Clone copies the spatial part first and then the qzDescriptionInterface part.
 */
#include <qzSceneGraph/qzRenderableSpatial.h>

namespace qz {

const qzRtti qzRenderableSpatial::TYPE("qzCore.qzRenderableSpatial", &qzSpatial::TYPE);

qzRenderableSpatial::~qzRenderableSpatial() = default;

const qzRtti& qzRenderableSpatial::GetType() const { return TYPE; }

bool qzRenderableSpatial::PostLink() {
  qzSpatial::PostLink();
  return true;
}

bool qzRenderableSpatial::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzSpatial::Equals(other);
}

bool qzRenderableSpatial::Clone(qzRttiInterface*& target) const {
  if (!qzSpatial::Clone(target)) return false;
  // A target that is a qzSpatial but not this type has no description to fill, so the clone
  // succeeds with the spatial part alone.
  if (!target->IsDerived(TYPE)) return true;
  qzDescriptionInterface* description = static_cast<qzRenderableSpatial*>(target);
  return qzDescriptionInterface::Clone(description);
}

qzRttiInterface* qzRenderableSpatial::Factory(qzBaseStream&) { return nullptr; }
void qzRenderableSpatial::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzRenderableSpatial::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
