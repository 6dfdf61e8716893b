#include "qzGeometryStates.h"

namespace qz {

bool isStateOfKind(const qzRttiInterface* object, qzGlobalState::StateType kind) {
  return object && object->IsDerived(qzGlobalState::TYPE) &&
         static_cast<const qzGlobalState*>(object)->GetStateType() == kind;
}

void appendTextureResources(const qzGlobalState*, std::vector<qzDynamicLoadingResource*>&) {}

void describeMaterial(const qzGlobalState*, tDescription& description) { description.keyBit(false); }

int describeTextures(const qzGlobalState*, tDescription&) { return 0; }

} // namespace qz
