/*
 * Defines the cull state's type descriptor, chained to the global state's, and its mode name
 * tables.
 */
#include <qzSceneGraph/qzCullState.h>

namespace qz {

const qzRtti qzCullState::TYPE("qzCore.qzCullState", &qzGlobalState::TYPE);
const qzRtti& qzCullState::GetType() const { return TYPE; }
const char* const qzCullState::ms_aacFrontMode[2] = {"FT_CCW", "FT_CW"};
const char* const qzCullState::ms_aacCullMode[2] = {"CT_FRONT", "CT_BACK"};

} // namespace qz
