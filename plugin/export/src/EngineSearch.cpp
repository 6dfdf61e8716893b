/*
 * Finds an engine's controllers by their dynamic type and leaves the gathering of blend passes to
 * EngineSettingsModel.
 */
#include <LumerisPlugin/EngineSearch.h>

#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/SceneGraphAnalyzer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzResourceController.h>

namespace kv::client {

namespace {

// Returns the first controller in the engine's list that casts to the asked type, so list order
// decides between several matches. Null entries fail the cast and are passed over; no match gives
// null.
template <class Controller> Controller* findController(const qz::qzEngineInterface& engine) {
  for (qz::qzGenericControllerInterface* controller : engine.getControllers())
    if (auto* found = dynamic_cast<Controller*>(controller)) return found;
  return nullptr;
}

} // namespace

qz::qzResourceController* findResourceController(const qz::qzEngineInterface& engine) {
  return findController<qz::qzResourceController>(engine);
}

SceneGraphAnalyzer* findSceneGraphAnalyzer(const qz::qzEngineInterface& engine) {
  return findController<SceneGraphAnalyzer>(engine);
}

void collectBlendPasses(const qz::qzGenericPassPipeline::Configuration& configuration,
                        std::vector<kv::BlendPass*>& passes, bool descend) {
  EngineSettingsModel::collectPasses(configuration, passes, descend);
}

} // namespace kv::client
