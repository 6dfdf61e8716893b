/*
 * Ties the polygon offset state's type record to the qzGlobalState parent.
 */
#include <qzSceneGraph/qzPolygonOffsetState.h>

namespace qz {

const qzRtti qzPolygonOffsetState::TYPE("qzCore.qzPolygonOffsetState", &qzGlobalState::TYPE);
const qzRtti& qzPolygonOffsetState::GetType() const { return TYPE; }

} // namespace qz
