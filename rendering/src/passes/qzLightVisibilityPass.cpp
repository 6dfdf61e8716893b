/*
 * Lists the lights of the scene and flags those whose reach meets the camera's frustum. run()
 * refills the list through collectLights() only when needed, then clears and recomputes the flags
 * each time, using the test that the optional LightPassType input selects. The list itself is the
 * published output, so it is updated in place.
 */
#include <qzRendering/qzLightVisibilityPass.h>

#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <Wm4/IntrSphere3Frustum3.h>

namespace qz {

namespace {

// The root's change bits after which the lights are listed again; other
// changes keep the list (and its pointers) as it is.
constexpr std::uint32_t kRelistMask = 0x22;

// An ignored spatial hides all the lights below it. Each record starts as not visible, and a null
// light may be listed, as shouldSendLight() turns it away later.
void collectLights(const qzSpatial* root, qzVisibleLights& lights) {
  for (qzSubtreeWalk walk(root); const qzSpatial* spatial = walk.next();) {
    if (spatial->isIgnored()) walk.skipChildren();
    else if (const auto* lightNode = dynamic_cast<const qzLightNode*>(spatial))
      lights.push_back({const_cast<qzLight*>(lightNode->GetLight()), false});
  }
}

} // namespace

qzLightVisibilityPass::qzLightVisibilityPass(const std::string& name) : qzOpenGLPass(name) {}
qzLightVisibilityPass::~qzLightVisibilityPass() = default;

bool qzLightVisibilityPass::shouldSendLight(const qzLight* light) {
  return light && light->getType() != 0 && light->getOn() && !light->isIgnored();
}

void qzLightVisibilityPass::run() {
  if (!mCurrentContext || !mCurrentContext->mScene) return;
  const qzScene* root = mCurrentContext->mScene;
  // Another root holds other lights, whatever its flags say: the listed
  // ones may have gone with the scene that held them.
  if ((root->getDirtinessFlags() & kRelistMask) != 0 || mVisibleLights.empty() || root != mListedRoot) {
    // An empty list leads here too, so a scene without lights is walked again on every run.
    mListedRoot = root;
    mVisibleLights.clear();
    collectLights(root, mVisibleLights);
  }
  // Cleared before the camera check, so that without a camera no light keeps a flag from an
  // earlier run.
  for (qzVisibleLight& record : mVisibleLights) record.mVisible = false;
  const qzCamera* camera = mCurrentContext->getCamera();
  if (!camera) return;
  const Wm4::Frustum3<float> frustum = camera->GetFrustumEx();
  const int passType = mLightPassType ? *mLightPassType : 0;
  for (qzVisibleLight& record : mVisibleLights) {
    const qzLight* light = record.mLight;
    if (!shouldSendLight(light)) continue;
    const qzGeometry* bounds = light->getBoundingVolume();
    switch (passType) {
    case 0:
      record.mVisible = qzMeshUtils::intersectionLightCamera(light, frustum, camera, 1.0f, false);
      break;
    case 1:
      record.mVisible = qzMeshUtils::intersectionLightCamera(light, frustum, camera, 1.0f, bounds != nullptr);
      break;
    case 2: {
      // A light without a bounding volume passes this first step; one whose sphere misses the
      // frustum skips the second test.
      bool near = true;
      if (bounds) {
        const Wm4::Sphere3<float> sphere(bounds->getModelBound().getCenter(), bounds->getModelBound().getRadius());
        near = Wm4::IntrSphere3Frustum3<float>(sphere, frustum).Test();
      }
      record.mVisible = near && qzMeshUtils::intersectionLightCamera(light, frustum, camera, 1.0f, false);
      break;
    }
    default:
      // Any other pass type leaves every light hidden.
      break;
    }
  }
}

// The pointer is kept rather than the value, so run() sees later changes to the input; if it does
// not resolve, run() uses type 0.
void qzLightVisibilityPass::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  void* passType = nullptr;
  mLightPassType = qzGenericPassPipeline::ResolveInputVariable("LightPassType", "int", &passType, context, true)
                       ? static_cast<int*>(passType)
                       : nullptr;
  qzGenericPassPipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", &mVisibleLights, context);
}

} // namespace qz
