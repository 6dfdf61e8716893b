/*
 * Defines the run-time type record of qzZBufferState, with qzGlobalState's as parent, and the
 * printable names of its compare modes.
 */
#include <qzSceneGraph/qzZBufferState.h>

namespace qz {

const qzRtti qzZBufferState::TYPE("qzCore.qzZBufferState", &qzGlobalState::TYPE);
const qzRtti& qzZBufferState::GetType() const { return TYPE; }
const char* const qzZBufferState::ms_aacCompareMode[8] = {"CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
                                                          "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};

} // namespace qz
