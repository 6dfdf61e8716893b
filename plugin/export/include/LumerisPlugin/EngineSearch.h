#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <vector>

namespace qz {
class qzEngineInterface;
class qzResourceController;
} // namespace qz

namespace kv {
class BlendPass;
}

namespace kv::client {

class SceneGraphAnalyzer;

/// The engine's first installed controller that is a resource controller,
/// or null. The controller stays the engine's. Thread of the engine.
LUMERISPLUGIN_EXPORT qz::qzResourceController* findResourceController(const qz::qzEngineInterface& engine);
/// The engine's first installed controller that is the plug-in's scene graph
/// analyzer, or null. Thread of the engine.
LUMERISPLUGIN_EXPORT SceneGraphAnalyzer* findSceneGraphAnalyzer(const qz::qzEngineInterface& engine);
/// Appends the blend passes of the configuration in order; with `descend`,
/// also those of the sub-pipelines of its meta passes, depth first. The
/// passes stay the pipeline's.
LUMERISPLUGIN_EXPORT void collectBlendPasses(const qz::qzGenericPassPipeline::Configuration& configuration,
                                             std::vector<kv::BlendPass*>& passes, bool descend);

} // namespace kv::client
