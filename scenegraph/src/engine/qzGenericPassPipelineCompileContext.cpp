#include <qzSceneGraph/qzGenericPassPipelineCompileContext.h>

namespace qz {

void qzGenericPassPipelineCompileContext::merge(const qzGenericPassPipelineCompileContext* other) {
  if (!other || other == this) return;
  mGlobalVariables.insert(other->mGlobalVariables.begin(), other->mGlobalVariables.end());
  mOutputVariables.insert(other->mOutputVariables.begin(), other->mOutputVariables.end());
}

} // namespace qz
