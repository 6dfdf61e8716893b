/*
 * Fits the camera's near and far distances to the visible part of the model, as a controller
 * updated by the engine. `updateController` decides whether the scene changed, `computeBBox`
 * resets the shared context and `walk` feeds it the bounds that pass the culling test. The
 * gathered range is then fitted and handed to the engine. The context is owned here and reused, so
 * each pass has to begin with its `init`.
 */
#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <KalKernel/AnalyseContext.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include "kalNearFarFit.h"

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriMesh.h>

namespace kal {

using impl::fitNearFar;
using impl::hasDepths;

namespace {

// Scene dirtiness that can move what is visible: transforms, bounds,
// culling and structure.
constexpr std::uint32_t kChangeBits = 0x1Du;
// Only the side planes cull: near and far are what is being computed.
constexpr std::uint32_t kSidePlanesOnly = ~0x3u;

} // namespace

kalSceneGraphAnalyzer::kalSceneGraphAnalyzer(qzDMIApplication* application)
    : mApplication(application), mContext(new AnalyseContext(application)) {
  setPriority(kPriority);
}

kalSceneGraphAnalyzer::~kalSceneGraphAnalyzer() { delete mContext; }

void kalSceneGraphAnalyzer::walk(qz::qzSpatial* root, AnalyseContext& context) {
  for (qz::qzSubtreeWalk levels(root); qz::qzSpatial* spatial = levels.next();) {
    // The root is taken as it is; below it, ignored subtrees are left out.
    if (spatial != root && spatial->isIgnored()) {
      levels.skipChildren();
      continue;
    }
    // A mesh or LOD node counts with its whole bound and ends the descent. A dummy counts too, but
    // its children are still visited.
    const bool leaf = spatial->IsDerived(qz::qzTriMesh::TYPE) || spatial->IsDerived(qz::qzLODNode::TYPE);
    const bool marker = spatial->IsDerived(qz::qzDummy::TYPE);
    // Set again for every node, so that each test starts from the same planes whatever the
    // previous test left behind.
    context.SetPlaneState(kSidePlanesOnly);
    const qz::qzBoundingVolume& bound = spatial->getWorldBound();
    // A parent's bound encloses its children, so a culled node takes its whole subtree with it.
    if (!context.IsVisible(bound)) {
      levels.skipChildren();
      continue;
    }
    if (leaf || marker) context.addSphere(bound.getCenter(), bound.getRadius());
    if (leaf) levels.skipChildren();
  }
}

// The context is initialized even without a camera or model root. It then holds an empty range,
// not the depths of the previous pass.
void kalSceneGraphAnalyzer::computeBBox(AnalyseContext* context, const qz::qzCamera* camera) {
  if (!context) return;
  context->init(camera);
  const qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzNode* root = renderer ? renderer->getModelRoot() : nullptr;
  if (camera && root) walk(root, *context);
}

// No camera or culling takes part: centre and extents come from the world bound of the whole model
// root.
Wm4::Box3<float> kalSceneGraphAnalyzer::getVisibleBoundingBox() const {
  Wm4::Box3<float> box;
  const qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  const qz::qzNode* root = renderer ? renderer->getModelRoot() : nullptr;
  if (!root) return box;
  const qz::qzBoundingVolume& bound = root->getWorldBound();
  const Wm4::Vector3<float> extent = bound.getExtent();
  box.Center = bound.getCenter();
  for (int i = 0; i < 3; ++i) box.Extent[i] = extent[i];
  return box;
}

// The scene itself is not made dirty by this, so the flag is what gets the next update past its
// change test.
void kalSceneGraphAnalyzer::setXRayEnabled(bool enabled) {
  mXRay = enabled;
  mRecompute = true;
}

void kalSceneGraphAnalyzer::updateController(qz::qzGenericRenderingContext*) {
  const qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (!engine) return;
  const qz::qzCamera* camera = engine->getCamera();
  const qz::qzScene* scene = engine->getScene();
  if (!camera || !scene) return;
  const bool changed = ((scene->getDirtinessFlags() & kChangeBits) != 0 || mRecompute) && !scene->isIgnored();
  // One more pass follows the last change: if frame 1 is dirty and frames 2 and 3 are clean, 1 and
  // 2 compute and 3 returns here. The earlier returns leave `mRecompute` set, so a request made
  // before the engine has a camera is kept.
  if (!changed && !mPreviousChanged) return;
  mPreviousChanged = changed;
  mRecompute = false;

  computeBBox(mContext, camera);
  float nearValue = mContext->mNear;
  float farValue = mContext->mFar;
  // With nothing visible the engine keeps its present distances.
  if (!hasDepths(nearValue, farValue)) return;
  // A flat range is spread out: near 5 and far 5 become 0.5 and 50.
  fitNearFar(nearValue, farValue, mDefaultNear);
  engine->setCameraNearFar(nearValue, farValue, true);
}

} // namespace kal
