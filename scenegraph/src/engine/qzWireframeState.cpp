/*
 * Defines the run-time type record of qzWireframeState below qzGlobalState's.
 */
#include <qzSceneGraph/qzWireframeState.h>

namespace qz {

const qzRtti qzWireframeState::TYPE("qzCore.qzWireframeState", &qzGlobalState::TYPE);
const qzRtti& qzWireframeState::GetType() const { return TYPE; }

} // namespace qz
