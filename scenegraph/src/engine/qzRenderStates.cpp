/*
 * Sets up run-time type information for the render states and the text names of their modes. The
 * states name qzGlobalState as parent, which ties them to the common base in type tests. The
 * tables hold names by position, so the order of their entries is part of their meaning.
 */
#include <qzSceneGraph/qzRenderStates.h>

namespace qz {

const qzRtti qzGlobalState::TYPE("qzCore.qzGlobalState", &qzObject::TYPE);
const qzRtti& qzGlobalState::GetType() const { return TYPE; }
// The base state is not built from a stream; its factory always yields null.
qzRttiInterface* qzGlobalState::Factory(qzBaseStream&) { return nullptr; }
void qzGlobalState::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzGlobalState::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

const qzRtti qzAlphaState::TYPE("qzCore.qzAlphaState", &qzGlobalState::TYPE);
const qzRtti qzCullState::TYPE("qzCore.qzCullState", &qzGlobalState::TYPE);
const qzRtti qzPolygonOffsetState::TYPE("qzCore.qzPolygonOffsetState", &qzGlobalState::TYPE);
const qzRtti qzStencilState::TYPE("qzCore.qzStencilState", &qzGlobalState::TYPE);
const qzRtti qzWireframeState::TYPE("qzCore.qzWireframeState", &qzGlobalState::TYPE);
const qzRtti qzZBufferState::TYPE("qzCore.qzZBufferState", &qzGlobalState::TYPE);

const qzRtti& qzAlphaState::GetType() const { return TYPE; }
const qzRtti& qzCullState::GetType() const { return TYPE; }
const qzRtti& qzPolygonOffsetState::GetType() const { return TYPE; }
const qzRtti& qzStencilState::GetType() const { return TYPE; }
const qzRtti& qzWireframeState::GetType() const { return TYPE; }
const qzRtti& qzZBufferState::GetType() const { return TYPE; }

// With a fixed size, a forgotten entry still compiles and leaves a null pointer in the last slot,
// so change the size and the list together.
const char* const qzAlphaState::ms_aacSrcBlend[13] = {
    "SBF_ZERO",          "SBF_ONE",           "SBF_DST_COLOR",          "SBF_ONE_MINUS_DST_COLOR",
    "SBF_SRC_ALPHA",     "SBF_ONE_MINUS_SRC_ALPHA", "SBF_DST_ALPHA",    "SBF_ONE_MINUS_DST_ALPHA",
    "SBF_SRC_ALPHA_SATURATE", "SBF_CONSTANT_COLOR", "SBF_ONE_MINUS_CONSTANT_COLOR", "SBF_CONSTANT_ALPHA",
    "SBF_ONE_MINUS_CONSTANT_ALPHA"};
// Has no counterpart to SBF_SRC_ALPHA_SATURATE, so at index 8 the source table holds that name and
// this one DBF_CONSTANT_COLOR. An index cannot be carried from one table to the other.
const char* const qzAlphaState::ms_aacDstBlend[12] = {
    "DBF_ZERO",      "DBF_ONE",           "DBF_SRC_COLOR",      "DBF_ONE_MINUS_SRC_COLOR",
    "DBF_SRC_ALPHA", "DBF_ONE_MINUS_SRC_ALPHA", "DBF_DST_ALPHA", "DBF_ONE_MINUS_DST_ALPHA",
    "DBF_CONSTANT_COLOR", "DBF_ONE_MINUS_CONSTANT_COLOR", "DBF_CONSTANT_ALPHA", "DBF_ONE_MINUS_CONSTANT_ALPHA"};
// Lists the comparisons in the same order as the stencil and depth tables below: index 3 is LEQUAL
// in each.
const char* const qzAlphaState::ms_aacTestMode[8] = {"TF_NEVER",   "TF_LESS",     "TF_EQUAL",  "TF_LEQUAL",
                                                     "TF_GREATER", "TF_NOTEQUAL", "TF_GEQUAL", "TF_ALWAYS"};
const char* const qzCullState::ms_aacFrontMode[2] = {"FT_CCW", "FT_CW"};
// Names only a face to cull; there is no entry for culling nothing.
const char* const qzCullState::ms_aacCullMode[2] = {"CT_FRONT", "CT_BACK"};
const char* const qzStencilState::ms_aacCompare[8] = {"CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
                                                      "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};
const char* const qzStencilState::ms_aacOperation[6] = {"OT_KEEP",      "OT_ZERO",      "OT_REPLACE",
                                                        "OT_INCREMENT", "OT_DECREMENT", "OT_INVERT"};
// The texts equal those of the stencil table, so a name alone does not tell which state it belongs
// to.
const char* const qzZBufferState::ms_aacCompareMode[8] = {"CF_NEVER",   "CF_LESS",     "CF_EQUAL",  "CF_LEQUAL",
                                                          "CF_GREATER", "CF_NOTEQUAL", "CF_GEQUAL", "CF_ALWAYS"};

} // namespace qz
