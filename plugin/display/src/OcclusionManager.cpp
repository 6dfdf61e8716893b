/*
 * Keeps the current visible set in mVisibility and decides where it comes from: the depth test,
 * the occlusion queries that refine it, or a manual list. In a frame processFrameResults collects
 * earlier results, chooses the mode and opens new tests, runVisibilityTest adds one kind per call,
 * and finishFrameTests stamps and closes them. Query results count only while the camera stands
 * still; a moved camera falls back to the depth test. The depth test and the validator share
 * mTestData, whose boxes point into mBoxes.
 */
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OcclusionDepthTester.h>
#include <LumerisPlugin/OcclusionGLDepthTester.h>
#include <LumerisPlugin/OcclusionGLQueryTester.h>
#include <LumerisPlugin/OcclusionHZBManager.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionQueryTester.h>
#include <LumerisPlugin/OcclusionQueryValidator.h>

#include "PluginLog.h"

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzScene.h>

namespace kv {

namespace {

// Scene changes after which the lights are listed again.
constexpr std::uint32_t kLightDirtyBits = 0x442u;

// The factories let the other constructor run the same logic with different testers; the query one
// is called only when queries are first enabled.
OcclusionManager::Testers cardTesters() {
  OcclusionManager::Testers testers;
  testers.mDepth = [](const qz::qzTestData& boxes) { return std::make_unique<OcclusionGLDepthTester>(boxes); };
  testers.mQueries = [](const qz::qzTestData& boxes) { return std::make_unique<OcclusionGLQueryTester>(boxes); };
  return testers;
}

qz::qzEngineInterface* engineOf(const kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

} // namespace

OcclusionManager::OcclusionManager() : OcclusionManager(cardTesters()) {}

// mDepthTest's initialiser uses mTestData and mTesters, so both have to be declared before it in
// the class.
OcclusionManager::OcclusionManager(const Testers& testers)
    : mTesters(testers), mDepthTest(std::make_unique<OcclusionHZBManager>(mTestData, mTesters.mDepth(mTestData))) {}

OcclusionManager::~OcclusionManager() {
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->removeController(this);
  // Both were built on the test data, so they go before its boxes are cleared.
  mValidator.reset();
  mDepthTest.reset();
  mTestData.editStaticBoxes(true).clear();
}

void OcclusionManager::setApplication(kal::qzDMIApplication* application) {
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->removeController(this);
  if (qz::qzEngineInterface* engine = engineOf(application)) engine->installController(this);
  mApplication = application;
}

bool OcclusionManager::setOcclusionQueriesEnabled(bool enabled) {
  if (enabled == mOcclusionQueries) return mOcclusionQueries;
  // Created on first use and kept when queries are switched off, with its open requests dropped.
  if (enabled && !mValidator)
    mValidator = std::make_unique<OcclusionQueryValidator>(mTestData, mTesters.mQueries(mTestData));
  if (!enabled && mValidator) mValidator->clearRequests();
  mOcclusionQueries = enabled;
  // Both sources are told to publish their next result even if it equals the current one, so the
  // switch takes effect.
  mForcePublish = true;
  mDepthTest->forceNewVisibility();
  return mOcclusionQueries;
}

void OcclusionManager::setTestFlags(ofLoader::VisibilityTestFlags flags) {
  if (flags == mTestFlags) return;
  if (mValidator) mValidator->clearRequests();
  mTestFlags = flags;
}

void OcclusionManager::setActiveWaitMode(bool on) {
  if (mValidator) mValidator->editTester().enableActiveWaitMode(on);
}

bool OcclusionManager::newDMU(const of::ofDMUInfo* build) {
  mBuild = build;
  return onNewDMU();
}

// Without a build the read is skipped and counts as failed. On failure the previous boxes and test
// data stay in place.
bool OcclusionManager::onNewDMU() {
  std::vector<Wm4::Box3<float>> loaded;
  const bool read =
      mBuild && ofVisibler::FileStreaming::LoadVisiblersUtf8(mBuild->getBuildLocalCacheFolderUtf8() +
                                                                 "/visiblers.vis.compressed",
                                                             mBuild->getBuildProperties().getCompressionMethod(),
                                                             nullptr, &loaded);
  if (!read) {
    pluginlog::Line(qz::CRITICAL) << "Fail to load visiblers BB, visibility pass will not work";
    return false;
  }
  // The test data points into the boxes: it lets go of them before they
  // move.
  std::vector<qz::qzHBZ_AABB*> pointers;
  mTestData.editStaticBoxes(true).swap(pointers);
  mBoxes.resize(loaded.size());
  pointers.clear();
  pointers.reserve(mBoxes.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    mBoxes[i].mCentre = loaded[i].Center;
    mBoxes[i].mExtent = Wm4::Vector3<float>(loaded[i].Extent[0], loaded[i].Extent[1], loaded[i].Extent[2]);
    // The resize is done by now, so the addresses taken here hold until mBoxes is resized again.
    pointers.push_back(&mBoxes[i]);
  }
  mTestData.editStaticBoxes(true).swap(pointers);
  // A request names the previous boxes: its answer would publish the old
  // build's visiblers as this one's.
  if (mValidator) mValidator->clearRequests();
  return mDepthTest->onNewDMU();
}

void OcclusionManager::clearVisibility() {
  mVisibility.clear();
  mNewVisibility = true;
}

void OcclusionManager::invalidateVisibility(bool unlessQueriesPending) {
  // While a query request is pending, its answer is left to bring the next update.
  if (unlessQueriesPending && mOcclusionQueries && mValidator && mValidator->isPending()) return;
  mForcePublish = true;
  mDepthTest->forceNewVisibility();
}

void OcclusionManager::setManualVisibility(const std::vector<std::uint32_t>& ids) {
  // An empty list hands control back to the depth test; any other list pins the mode to Manual,
  // which camera changes do not undo.
  if (ids.empty()) {
    mMode = DepthBuffer;
    mForcePublish = true;
    mDepthTest->forceNewVisibility();
  } else {
    mMode = Manual;
  }
  mVisibility.mInfos.clear();
  mVisibility.mInfos.reserve(ids.size());
  for (std::uint32_t id : ids) {
    ofLoader::VisibilityInfo info;
    info.mVisiblerId = id;
    mVisibility.mInfos.push_back(info);
  }
}

Wm4::Box3<float> OcclusionManager::getVisiblerBox(std::int32_t index) const {
  // An index outside the boxes, negative ones included, gives a box of zero size at the origin.
  if (index < 0 || std::size_t(index) >= mBoxes.size()) {
    const Wm4::Vector3<float> zero(0.0f, 0.0f, 0.0f);
    return Wm4::Box3<float>(zero, zero, zero, zero, 0.0f, 0.0f, 0.0f);
  }
  const qz::qzHBZ_AABB& box = mBoxes[std::size_t(index)];
  return Wm4::Box3<float>(box.mCentre, Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                          Wm4::Vector3<float>::UNIT_Z, box.mExtent[0], box.mExtent[1], box.mExtent[2]);
}

void OcclusionManager::collectLights(const qz::qzOpenGLPassRenderingContext* context) {
  qz::qzSpatial* scene = context->mScene;
  // The scene is searched only after one of these changes; otherwise the earlier list is used
  // again.
  if (scene && (scene->getDirtinessFlags() & kLightDirtyBits) != 0) {
    mVisibleLights.clear();
    std::vector<qz::qzSpatial*> spatials;
    qz::qzMeshUtils::GetMeshes(spatials, scene, false);
    for (qz::qzSpatial* spatial : spatials)
      if (spatial && spatial->IsDerived(qz::qzLightNode::TYPE))
        mVisibleLights.push_back({static_cast<qz::qzLightNode*>(spatial)->GetLight(), true});
  }
  for (qz::qzVisibleLight& light : mVisibleLights) light.mVisible = true;
}

void OcclusionManager::processFrameResults(qz::qzOpenGLPassRenderingContext* context) {
  // mFrame still holds the camera of the previous tests, so it is compared here and reset only at
  // the end. With no camera captured the view counts as changed.
  const bool cameraChanged = !mFrame.isSameCamera(context->getCamera());
  collectLights(context);

  if (cameraChanged || !mOcclusionQueries) {
    if (mMode != Manual) mMode = DepthBuffer;
  }
  if (mOcclusionQueries && mValidator && mValidator->hasResult()) {
    // The result is taken even if it is then refused, so an outdated answer does not come up
    // again.
    std::unique_ptr<ofLoader::Visibility> result = mValidator->takeResult();
    const bool accepted = result && !cameraChanged && mMode != Manual && mFrame.isSameCamera(&result->mCamera);
    if (accepted) {
      mMode = Queries;
      if (*result != mVisibility || mForcePublish) {
        mVisibility.stoleContent(*result);
        mNewVisibility = true;
        mForcePublish = false;
      }
    }
  }

  mDepthTest->collectResults(context);
  bool submitNow = false;
  if (mDepthTest->hasNewVisibility()) {
    if (mMode == DepthBuffer) {
      mVisibility = mDepthTest->getVisibility();
      mNewVisibility = true;
    }
    // Cleared in each mode: with queries on, a new depth result can start a request even when it
    // is not shown itself.
    mDepthTest->clearNewVisibility();
    submitNow = mOcclusionQueries;
  }

  if (mOcclusionQueries && mValidator) {
    const ofLoader::Visibility& tested = mDepthTest->getVisibility();
    // After a geometry change the same visibility is queried again, provided no request is open
    // and the depth test still holds the visibility with that stamp.
    if (!submitNow)
      submitNow = mResubmitStamp.isValid() && !mValidator->isPending() && tested.mStamp == mResubmitStamp;
    // A kind that is not requested passes. With both requested and only Opaque tested, this is
    // false and no request goes out.
    const bool hasRequestedTests = (!(mTestFlags & ofLoader::Opaque) || (tested.mTestFlags & ofLoader::Opaque)) &&
                                   (!(mTestFlags & ofLoader::Ghost) || (tested.mTestFlags & ofLoader::Ghost));
    if (submitNow && !cameraChanged && !tested.mInfos.empty() && hasRequestedTests) {
      // submit gets a copy, so the depth test keeps its own visibility for the next comparison.
      ofLoader::Visibility copy(tested);
      mValidator->submit(copy, true, mTestFlags);
      mResubmitStamp = qz::Stamp::Invalid();
    }
    mValidator->beginFrame(context, mUpdateDelay);
  }
  mFrame.reset();
}

void OcclusionManager::runVisibilityTest(int kind, int visibleValue, int cutValue, qz::TextureReference depth,
                                         qz::qzOpenGLPassRenderingContext* context, bool sameDepth) {
  // The kinds tested in one frame have to share a camera; captureCamera logs a mismatch.
  mFrame.captureCamera(context);
  mDepthTest->testVisibility(visibleValue, cutValue, depth, context, kind, sameDepth);
  if (mOcclusionQueries && mValidator) mValidator->testKind(context, kind);
}

void OcclusionManager::finishFrameTests(qz::qzOpenGLPassRenderingContext* context) {
  mFrame.captureCamera(context);
  mFrame.snapStamp(context);
  mDepthTest->finishTests(context);
  if (mOcclusionQueries && mValidator) mValidator->endFrame(context);
}

void OcclusionManager::updateController(qz::qzGenericRenderingContext* context) {
  if (!mOcclusionQueries) return;
  bool geometryUpdated = false;
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication)) {
    client::KevraneDisplay* display = plugin->editKevraneDisplay();
    of::ofGeometryManager* geometry = display ? display->editOFGeometryManager() : nullptr;
    if (geometry && geometry->getGeometryUpdateFlags() != 0) {
      // Remembered for processFrameResults. The flags are then consumed, so that one update is
      // handled once.
      mResubmitStamp = mVisibility.mStamp;
      geometry->setGeometryUpdateFlagsConsumed();
      geometryUpdated = true;
    }
  }
  // The scene is marked dirty when geometry has changed or an answer is still awaited, and left
  // alone otherwise.
  if (!geometryUpdated && !(mValidator && mValidator->isPending())) return;
  qz::qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  if (qz::qzSpatial* scene = engine ? engine->getScene() : nullptr) scene->setDirty(1, false, false);
}

} // namespace kv
