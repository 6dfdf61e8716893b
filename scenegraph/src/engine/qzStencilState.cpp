/*
 * Defines the run-time type record of qzStencilState, with qzGlobalState's record as its parent,
 * and the tables that hold the printable names of its compare modes and its stencil operations.
 */
#include <qzSceneGraph/qzStencilState.h>

namespace qz {

const qzRtti qzStencilState::TYPE("qzCore.qzStencilState", &qzGlobalState::TYPE);
const qzRtti& qzStencilState::GetType() const { return TYPE; }
const char* const qzStencilState::ms_aacCompare[8] = {"CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
                                                      "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};
const char* const qzStencilState::ms_aacOperation[6] = {"OT_KEEP",      "OT_ZERO",      "OT_REPLACE",
                                                        "OT_INCREMENT", "OT_DECREMENT", "OT_INVERT"};

} // namespace qz
