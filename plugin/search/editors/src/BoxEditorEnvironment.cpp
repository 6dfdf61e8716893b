/*
 * Builds the set of callbacks through which a box editor reaches the scene, the gizmo controller,
 * the edit behavior and the build's unit and bounds. Each callback walks from the application to
 * its object when called and tests the pointers it gets on the way, so a missing link yields null
 * or a default value.
 */
#include <LumerisPlugin/BoxEditorEnvironment.h>

#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

namespace kv::client {

// The callbacks keep the raw application pointer, so the application has to outlive every use of
// the returned environment.
BoxEditorEnvironment BoxEditorEnvironment::FromApplication(kal::qzDMIApplication* application) {
  // Asked on every call: the renderer's scene and the plug-in's objects
  // come and go after the editor was made.
  const auto plugin = [application] { return KevranePlugin::FromApplication(application); };
  BoxEditorEnvironment environment;
  environment.sceneRoot = [application]() -> qz::qzNode* {
    return application && application->getDMRenderer() ? application->getDMRenderer()->getRoot() : nullptr;
  };
  environment.engineScene = [application]() -> qz::qzNode* {
    kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
    return engine ? engine->getScene() : nullptr;
  };
  environment.manipulators = [plugin]() -> qz::qzGizmoController* {
    const KevranePlugin* p = plugin();
    return p ? p->get3DManipulatorController() : nullptr;
  };
  environment.behavior = [plugin]() -> Behavior* {
    KevranePlugin* p = plugin();
    return p ? p->editBehavior() : nullptr;
  };
  // Without a plug-in or DMU info the unit is millimetres.
  environment.buildUnit = [plugin] {
    const KevranePlugin* p = plugin();
    const of::ofDMUInfo* dmu = p ? p->getDMUInfo() : nullptr;
    return dmu ? dmu->getBuildProperties().getBuildUnit() : ofUnit::U_Millimeter;
  };
  environment.buildBox = [plugin] {
    const KevranePlugin* p = plugin();
    const of::ofGeometricDbCache* cache = p ? p->getGeometricDbCache() : nullptr;
    if (!cache) return Wm4::Box3<float>();
    const Wm4::Box3<float> whole = cache->getDMUAABB();
    const of::ofDMUInfo* dmu = p->getDMUInfo();
    // Filled by getClampedAABB and used only when that returns true; otherwise, or without DMU
    // info, the whole cached box is returned.
    Wm4::Box3<float> clamped;
    return dmu && dmu->getBuildProperties().getClampedAABB(whole, clamped) ? clamped : whole;
  };
  return environment;
}

} // namespace kv::client
