/*
 * Gives the alpha state its runtime type record, chained to that of the global state, and the
 * constant name tables for its blend and test modes.
 */
#include <qzSceneGraph/qzAlphaState.h>

namespace qz {

const qzRtti qzAlphaState::TYPE("qzCore.qzAlphaState", &qzGlobalState::TYPE);
const qzRtti& qzAlphaState::GetType() const { return TYPE; }
// SBF_SRC_ALPHA_SATURATE at index 8 has no destination counterpart, so the constant factors after
// it sit one place higher than in ms_aacDstBlend: SBF_CONSTANT_COLOR is 9, DBF_CONSTANT_COLOR is
// 8.
const char* const qzAlphaState::ms_aacSrcBlend[13] = {
    "SBF_ZERO",          "SBF_ONE",           "SBF_DST_COLOR",          "SBF_ONE_MINUS_DST_COLOR",
    "SBF_SRC_ALPHA",     "SBF_ONE_MINUS_SRC_ALPHA", "SBF_DST_ALPHA",    "SBF_ONE_MINUS_DST_ALPHA",
    "SBF_SRC_ALPHA_SATURATE", "SBF_CONSTANT_COLOR", "SBF_ONE_MINUS_CONSTANT_COLOR", "SBF_CONSTANT_ALPHA",
    "SBF_ONE_MINUS_CONSTANT_ALPHA"};
const char* const qzAlphaState::ms_aacDstBlend[12] = {
    "DBF_ZERO",      "DBF_ONE",           "DBF_SRC_COLOR",      "DBF_ONE_MINUS_SRC_COLOR",
    "DBF_SRC_ALPHA", "DBF_ONE_MINUS_SRC_ALPHA", "DBF_DST_ALPHA", "DBF_ONE_MINUS_DST_ALPHA",
    "DBF_CONSTANT_COLOR", "DBF_ONE_MINUS_CONSTANT_COLOR", "DBF_CONSTANT_ALPHA", "DBF_ONE_MINUS_CONSTANT_ALPHA"};
const char* const qzAlphaState::ms_aacTestMode[8] = {"TF_NEVER",   "TF_LESS",     "TF_EQUAL",  "TF_LEQUAL",
                                                     "TF_GREATER", "TF_NOTEQUAL", "TF_GEQUAL", "TF_ALWAYS"};

} // namespace qz
