/*
 * Custom pipeline hook whose default ignores the engine and reports success.
 */
#include <qzSceneGraph/qzPipelineInstanciation.h>

namespace qz {

qzPipelineInstanciation::~qzPipelineInstanciation() = default;
bool qzPipelineInstanciation::instanciateCustomPipeline(qzEngineInterface*) { return true; }

} // namespace qz
