/*
 * Works out near and far distances and the X-ray selection from the build's visibler boxes.
 * onNewDMU loads the boxes and the visibler-to-geometry table; computeBBox then extends the base
 * result with the scene's lines, refreshes the X-ray list from the occlusion manager's visibility
 * and widens the depth range by the box corners. mBoxes and mBounds are parallel arrays indexed by
 * visibler id, so they must be filled and cleared together.
 */
#include <LumerisPlugin/SceneGraphAnalyzer.h>

#include "DisplayAccess.h"
#include "PluginLog.h"

#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/OcclusionManager.h>

#include <KalKernel/AnalyseContext.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofUnit.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMeshSimplifierBox.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>

#include <Wm4/IntrVolume3.h>
#include <Wm4/Sphere3.h>

#include <algorithm>
#include <cmath>

namespace kv::client {

namespace {

// The plane state that tests the side planes again (not near and far, which
// are what is being computed).
constexpr std::uint32_t kSidePlanes = ~0x3u;

// Excluded from rendering, or culled always (hidden): the subtree is not
// part of the picture.
bool IsSkipped(const qz::qzSpatial& spatial) {
  return spatial.isIgnored() || spatial.getCullingMode() == qz::qzSpatial::CULL_ALWAYS;
}

// Every line of the subtree outside skipped subtrees; iterative, so a deep
// scene cannot exhaust the stack.
void CollectLines(qz::qzSpatial* root, std::vector<const qz::qzLine*>& out) {
  std::vector<qz::qzSpatial*> pending{root};
  while (!pending.empty()) {
    qz::qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (!spatial || IsSkipped(*spatial)) continue;
    if (spatial->IsDerived(qz::qzLine::TYPE)) out.push_back(static_cast<const qz::qzLine*>(spatial));
    if (!spatial->IsDerived(qz::qzNode::TYPE)) continue;
    const auto* node = static_cast<const qz::qzNode*>(spatial);
    // Pushed last to first so the stack hands children back in their scene order.
    for (int i = node->getNbChildren() - 1; i >= 0; --i) pending.push_back(node->getChild(i));
  }
}

// A box read from a damaged visiblers file may hold an infinite or NaN
// value: its corners would set near 0 and far infinite.
bool IsFinite(const Wm4::Box3<float>& box) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(box.Center[axis]) || !std::isfinite(box.Extent[axis])) return false;
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(box.Axis[axis][k])) return false;
  }
  return true;
}

} // namespace

SceneGraphAnalyzer::SceneGraphAnalyzer(kal::qzDMIApplication* application)
    : QObject(nullptr), kal::kalSceneGraphAnalyzer(application) {}

SceneGraphAnalyzer::~SceneGraphAnalyzer() = default;

bool SceneGraphAnalyzer::onNewDMU(const of::ofDMUInfo& build) {
  mTranslator.clear();
  mBoxes.clear();
  mBounds.clear();
  const of::ofBuildProperties& properties = build.getBuildProperties();
  const std::string path = build.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed";
  if (!ofVisibler::FileStreaming::LoadVisiblersUtf8(path, properties.getCompressionMethod(), &mTranslator,
                                                     &mBoxes)) {
    // A failed load may have filled part of either table; both are emptied so that later steps see
    // no boxes rather than an incomplete set.
    mTranslator.clear();
    mBoxes.clear();
    pluginlog::Line(qz::CRITICAL) << "Fail to load visiblers BB, visibility pass will not work";
    return false;
  }
  // Two centimetres expressed in the build's unit, so 20 in a millimetre build.
  mDefaultNear =
      2.0f * float(ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Centimeter, properties.getBuildUnit()));
  mBounds.resize(mBoxes.size());
  for (std::size_t i = 0; i < mBoxes.size(); ++i) mBounds[i].setFromBox(mBoxes[i]);
  return true;
}

void SceneGraphAnalyzer::clearController() {
  mTranslator.clear();
  mBoxes.clear();
  mBounds.clear();
  mXRayVisiblers.clear();
  mPreviousXRayVisiblers.clear();
  mXRayIds.clearAll();
}

void SceneGraphAnalyzer::computeBBox(kal::AnalyseContext* context, const qz::qzCamera* camera) {
  // The steps below widen the range held in the context, so the base result has to be in place
  // first.
  kal::kalSceneGraphAnalyzer::computeBBox(context, camera);
  if (!context || !camera) return;
  addLines(*context);
  if (!mOcclusionManager) return;
  if (isXRayEnabled()) updateXRayVisiblers(*context);
  addVisiblers(*context, *camera);
}

void SceneGraphAnalyzer::addLines(kal::AnalyseContext& context) const {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  qz::qzScene* scene = engine ? engine->getScene() : nullptr;
  if (!scene) return;
  std::vector<const qz::qzLine*> lines;
  CollectLines(scene, lines);
  for (const qz::qzLine* line : lines) {
    const qz::qzBoundingVolume& bound = line->getWorldBound();
    context.addSphere(bound.getCenter(), bound.getRadius());
  }
}

void SceneGraphAnalyzer::updateXRayVisiblers(kal::AnalyseContext& context) {
  // The swap keeps the last list for the comparison below and reuses the older one's storage.
  mPreviousXRayVisiblers.swap(mXRayVisiblers);
  mXRayVisiblers.clear();
  for (const ofLoader::VisibilityInfo& info : mOcclusionManager->getVisibility().mInfos) {
    if (info.mVisiblerId >= mBounds.size()) continue;
    const qz::qzBoundingVolume& bound = mBounds[info.mVisiblerId];
    const Wm4::Sphere3<float> sphere(bound.getCenter(), bound.getRadius());
    if (Wm4::IntrSphere3Sphere3<float>(sphere, context.mCameraSphere).Test())
      mXRayVisiblers.push_back(info.mVisiblerId);
  }
  // Sorted so that the same set compares equal whatever order the visibility list had; the
  // geometry ids are rebuilt when the set changes.
  std::sort(mXRayVisiblers.begin(), mXRayVisiblers.end());
  if (mXRayVisiblers != mPreviousXRayVisiblers) publishXRayGeometries();
}

void SceneGraphAnalyzer::addVisiblers(kal::AnalyseContext& context, const qz::qzCamera& camera) const {
  const Wm4::Vector3<float> eye = camera.GetLocation();
  const Wm4::Vector3<float>& normal = context.mCameraPlane.Normal;
  const float constant = context.mCameraPlane.Constant;
  for (std::size_t i = 0; i < mBoxes.size(); ++i) {
    const Wm4::Box3<float>& box = mBoxes[i];
    if (!IsFinite(box)) continue;
    const bool inside = qz::qzMeshSimplifierBox::InAABB(eye, box);
    // Reset for each box so that every test starts from the same planes, whatever the previous
    // IsVisible call left.
    context.SetPlaneState(kSidePlanes);
    if (!context.IsVisible(mBounds[i])) continue;
    // Bits 0 to 2 of k choose the side on each axis: k = 5, binary 101, takes plus on axes 0 and 2
    // and minus on axis 1.
    for (int k = 0; k < 8; ++k) {
      Wm4::Vector3<float> corner = box.Center;
      for (int axis = 0; axis < 3; ++axis)
        corner += box.Axis[axis] * ((k >> axis & 1) ? box.Extent[axis] : -box.Extent[axis]);
      // Distance from the camera plane, with corners behind it clamped to 0. For a constant of 10,
      // projections of 7 and 25 give 0 and 15.
      const float d = std::max(normal.Dot(corner) - constant, 0.0f);
      // Once an enclosing box sets near to 0, later minimums keep it there, because d is never
      // negative.
      context.mNear = inside ? 0.0f : std::min(context.mNear, d);
      context.mFar = std::max(context.mFar, d);
    }
  }
}

Wm4::Box3<float> SceneGraphAnalyzer::getVisibleBoundingBox() const {
  return kal::kalSceneGraphAnalyzer::getVisibleBoundingBox();
}

void SceneGraphAnalyzer::setXRayEnabled(bool enabled) {
  // The base call goes first, since publishXRayGeometries reads isXRayEnabled to decide whether to
  // refill the ids.
  kal::kalSceneGraphAnalyzer::setXRayEnabled(enabled);
  if (enabled) return;
  // Emptying the list also serves the next enable: the first update then compares its visiblers
  // with an empty set and publishes as soon as one is found.
  mXRayVisiblers.clear();
  publishXRayGeometries();
}

void SceneGraphAnalyzer::publishXRayGeometries() {
  if (KevraneDisplay* display = DisplayOf(mApplication)) display->requestUpdateDisplay("X-Ray");
  mXRayIds.clearAll();
  if (!isXRayEnabled()) return;
  std::vector<std::uint32_t>& ids = mXRayIds.editList(kv::BuildSource);
  const std::uint32_t count = mTranslator.getVisiblerQuantity();
  for (std::uint32_t visibler : mXRayVisiblers) {
    // The list was checked against the box count; the translator has its own count, so the id is
    // checked again.
    if (visibler >= count) continue;
    const std::uint32_t* begin = nullptr;
    const std::uint32_t* end = nullptr;
    mTranslator.getGeomIdOfVisibler(visibler, begin, end);
    ids.insert(ids.end(), begin, end);
  }
  // Visiblers can share geometries, so the appended ranges may repeat ids and need not ascend
  // across visiblers.
  mXRayIds.sortAndRemoveDuplicated(kv::BuildSource);
}

} // namespace kv::client
