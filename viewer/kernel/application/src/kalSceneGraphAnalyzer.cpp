#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kal {

namespace {

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kCameraSphereDivisor = 50.0f;
constexpr float kNearDivisor = 500.0f;
// Scene dirtiness that can move what is visible: transforms, bounds,
// culling and structure.
constexpr std::uint32_t kChangeBits = 0x1Du;
// Only the side planes cull: near and far are what is being computed.
constexpr std::uint32_t kSidePlanesOnly = ~0x3u;

// The fit shared by the context and the controller: near 0 (the eye inside a
// sphere) takes the default or far / 500, a degenerate pair spreads around
// near.
void fitNearFar(float& nearValue, float& farValue, float defaultNear) {
  if (nearValue == 0.0f) nearValue = defaultNear > 0.0f ? defaultNear : farValue / kNearDivisor;
  if (nearValue >= farValue) {
    farValue = nearValue * 10.0f;
    nearValue = nearValue / 10.0f;
  }
}

bool hasDepths(float nearValue, float farValue) { return !(farValue < nearValue) && farValue > 0.0f; }

} // namespace

AnalyseContext::AnalyseContext(qzDMIApplication* application)
    : mDMManager(application ? application->getDMManager() : nullptr), mNear(kLargest) {}

AnalyseContext::~AnalyseContext() = default;

void AnalyseContext::init(const qz::qzCamera* camera) {
  mNear = kLargest;
  mFar = 0.0f;
  mCamera = camera;
  SetCamera(camera);
  if (!camera) return;
  const Wm4::Vector3<float> eye = camera->GetLocation();
  const Wm4::Vector3<float> view = camera->GetDVector();
  mCameraPlane = Wm4::Plane3<float>(view, view.Dot(eye));
  mCameraSphere = Wm4::Sphere3<float>(eye, camera->GetDMax() / kCameraSphereDivisor);
}

void AnalyseContext::addSphere(const Wm4::Vector3<float>& center, float radius) {
  if (!mCamera) return;
  const Wm4::Vector3<float> eye = mCamera->GetLocation();
  const Wm4::Vector3<float> view = mCamera->GetDVector();
  float distance = (center - eye).Length();
  if (!std::isfinite(1.0f / distance)) distance = 0.0f;
  const Wm4::Vector3<float> p1 = center - radius * view;
  const Wm4::Vector3<float> p2 = center + radius * view;
  const float d1 = std::max(mCameraPlane.Normal.Dot(p1) - mCameraPlane.Constant, 0.0f);
  const float d2 = std::max(mCameraPlane.Normal.Dot(p2) - mCameraPlane.Constant, 0.0f);
  if (radius > distance)
    mNear = 0.0f;
  else
    mNear = std::min({mNear, d1, d2});
  mFar = std::max({mFar, d1, d2});
}

bool AnalyseContext::computeNearFar(float& nearValue, float& farValue, float defaultNear) const {
  nearValue = 0.01f;
  farValue = 1.0f;
  if (!hasDepths(mNear, mFar)) return false;
  farValue = mFar;
  nearValue = mNear;
  fitNearFar(nearValue, farValue, defaultNear);
  return true;
}

kalSceneGraphAnalyzer::kalSceneGraphAnalyzer(qzDMIApplication* application)
    : mApplication(application), mContext(new AnalyseContext(application)) {
  setPriority(kPriority);
}

kalSceneGraphAnalyzer::~kalSceneGraphAnalyzer() { delete mContext; }

void kalSceneGraphAnalyzer::walk(qz::qzSpatial* spatial, AnalyseContext& context) {
  const bool leaf = spatial->IsDerived(qz::qzTriMesh::TYPE) || spatial->IsDerived(qz::qzLODNode::TYPE);
  const bool marker = spatial->IsDerived(qz::qzDummy::TYPE);
  context.SetPlaneState(kSidePlanesOnly);
  const qz::qzBoundingVolume& bound = spatial->getWorldBound();
  if (!context.IsVisible(bound)) return;
  if (leaf || marker) context.addSphere(bound.getCenter(), bound.getRadius());
  if (leaf || !spatial->IsDerived(qz::qzNode::TYPE)) return;
  const auto* node = static_cast<const qz::qzNode*>(spatial);
  for (int i = 0; i < node->getNbChildren(); ++i) {
    qz::qzSpatial* child = node->getChild(i);
    if (child && !child->isIgnored()) walk(child, context);
  }
}

void kalSceneGraphAnalyzer::computeBBox(AnalyseContext* context, const qz::qzCamera* camera) {
  if (!context) return;
  context->init(camera);
  const qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  qz::qzNode* root = renderer ? renderer->getModelRoot() : nullptr;
  if (camera && root) walk(root, *context);
}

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
  if (!changed && !mPreviousChanged) return;
  mPreviousChanged = changed;
  mRecompute = false;

  computeBBox(mContext, camera);
  float nearValue = mContext->mNear;
  float farValue = mContext->mFar;
  if (!hasDepths(nearValue, farValue)) return;
  fitNearFar(nearValue, farValue, mDefaultNear);
  engine->setCameraNearFar(nearValue, farValue, true);
}

} // namespace kal
