/*
 * Turns occlusion results into marks for the geometries a screenshot tile still needs. On each run
 * it lets the occlusion manager process its results, then checks that the visibility belongs to
 * the tile's camera and is newer than the job's start. The translator loaded in onNewDMU maps
 * visible boxes to geometry ids, and the visual state decides which of them count in the opaque or
 * the ghost round. The marks go to the state buffer shared with ScreenshotMetaPass, and ids still
 * missing go to the visual-state updater.
 */
#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>

#include "PluginLog.h"
#include "DisplayAccess.h"

#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/ScreenshotStateBuffer.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace kv {

namespace {

// Visual-state bits that decide whether the tile needs a geometry.
constexpr std::uint8_t kHidden = 0x01;
constexpr std::uint8_t kGhost = 0x04;
constexpr std::uint8_t kNotCut = 0x80;
// Entry flag of the occlusion manager: the box was reached only as cut.
constexpr std::uint8_t kReachedOnlyAsCut = 0x02;

} // namespace

ScreenshotOcclusionResultsPass::ScreenshotOcclusionResultsPass(const std::string& name,
                                                               kal::qzDMIApplication* application)
    : qz::qzOpenGLPass(name), mApplication(application) {}

ScreenshotOcclusionResultsPass::~ScreenshotOcclusionResultsPass() = default;

// Has to run for a new build before its tiles are drawn, as it supplies both the geometry count
// and the box-to-geometry map. An invalid cache counts as 0 geometries, and a failed load ends
// with an empty translator.
void ScreenshotOcclusionResultsPass::onNewDMU(const of::ofDMUInfo& build, const of::ofGeometricDbCache& cache) {
  mGeometryCount = cache.isValid() ? cache.getMaxGeomId() : 0;
  mTranslator.clear();
  const std::string path = build.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed";
  if (!ofVisibler::FileStreaming::LoadVisiblersUtf8(path, build.getBuildProperties().getCompressionMethod(),
                                                     &mTranslator, nullptr))
    mTranslator.clear();
}

void ScreenshotOcclusionResultsPass::clearVisiblerTranslator() { mTranslator.clear(); }

void ScreenshotOcclusionResultsPass::onDrawInstances(const std::uint32_t* ids, std::uint32_t count,
                                                     bool loadingError) {
  if (mStateBuffer) mStateBuffer->markDrawn(ids, count, loadingError);
}

void ScreenshotOcclusionResultsPass::begin(bool) {}

// The pointers may stay null, so run and updateTile test them before use. The manager must be
// resolved before the lights are declared, because the output belongs to it.
void ScreenshotOcclusionResultsPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  using Pipeline = qz::qzGenericPassPipeline;
  Pipeline::ResolveInputVariable("StateBuffer", "StateBuffer", reinterpret_cast<void**>(&mStateBuffer), context,
                                 false);
  Pipeline::ResolveInputVariable("NewTile", "bool", reinterpret_cast<void**>(&mNewTile), context, false);
  Pipeline::ResolveInputVariable("TileCamera", "qz::qzCamera", reinterpret_cast<void**>(&mTileCamera), context,
                                 false);
  Pipeline::ResolveInputVariable("OcclusionManager", "kvOcclusionManager",
                                 reinterpret_cast<void**>(&mOcclusionManager), context, false);
  Pipeline::ResolveInputVariable("JobStartStamp", "JobStartStamp", reinterpret_cast<void**>(&mTileStartStamp),
                                 context, false);
  if (mOcclusionManager)
    Pipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", mOcclusionManager->getVisibleLights(),
                                    context);
}

void ScreenshotOcclusionResultsPass::run() {
  if (!mOcclusionManager) return;
  mOcclusionManager->processFrameResults(mCurrentContext);
  // The results taken above were tested before the tile began. The tile
  // waits for a visibility stamped after its start: the first tests of its
  // own camera are published even when they find what the last tile found,
  // or a tile seeing the same set would wait for ever.
  if (mNewTile && *mNewTile) mOcclusionManager->invalidateVisibility(false);
  updateTile(mOcclusionManager->getVisibility());
}

void ScreenshotOcclusionResultsPass::updateTile(const ofLoader::Visibility& visibility) {
  if (!mStateBuffer || !mNewTile || !mTileCamera || !mTileStartStamp) return;
  // The first run of a tile only resets the state; marking waits for a later run. The extra byte
  // gives the highest id a place: a highest id of 99 needs 100 bytes, for ids 0 to 99.
  if (*mNewTile) {
    // A new build since the last tile: the buffer follows its geometry count.
    if (mStateBuffer->getLength() != mGeometryCount + 1u)
      mStateBuffer->resize(mGeometryCount + 1u);
    else
      mStateBuffer->clear();
    mLastVisibility.clear();
    return;
  }
  // The match is exact and the stamp strictly newer. Until both hold, the marks of the last
  // accepted visibility stay in force.
  if (!visibility.mCamera.isCameraFrameStrictlyEqual(*mTileCamera) ||
      !visibility.mCamera.isCameraFrustumStrictlyEqual(*mTileCamera) || !(visibility.mStamp > *mTileStartStamp))
    return;
  // Within a tile the number of entries may shrink but not grow: after 120 entries, 118 are
  // accepted and 121 cancel the screenshot. After an empty visibility, any number is accepted.
  if (!mLastVisibility.mInfos.empty() && mLastVisibility.mInfos.size() < visibility.mInfos.size()) {
    pluginlog::Line(qz::CRITICAL) << "Screenshot internal error : visibility inconsistency";
    client::CancelScreenshot(mApplication);
    return;
  }
  mLastVisibility = visibility;
  // Drops only the current demand; what was drawn, processed or failed before stays known, so it
  // is not asked for again.
  mStateBuffer->clearTileMarks();
  markNeededGeometries(visibility);
}

void ScreenshotOcclusionResultsPass::markNeededGeometries(const ofLoader::Visibility& visibility) {
  client::KevraneDisplay* display = client::DisplayOf(mApplication);
  client::VisualStateUpdater* updater = display ? display->editVisualStateUpdater() : nullptr;
  const of::ofVisualStateTable* table = display ? display->getOfVisualStateTable() : nullptr;
  // Starts from a clean state, so that afterwards only the geometries still missing are set in the
  // updater.
  if (updater) updater->resetOcclusionState();
  const std::uint32_t visiblers = mTranslator.getVisiblerQuantity();
  for (const ofLoader::VisibilityInfo& entry : visibility.mInfos) {
    if (entry.mVisiblerId >= visiblers) continue;
    const bool onlyCut = (entry.mFlags.getBits() & kReachedOnlyAsCut) != 0;
    const std::uint32_t* begin = nullptr;
    const std::uint32_t* end = nullptr;
    mTranslator.getGeomIdOfVisibler(entry.mVisiblerId, begin, end);
    for (const std::uint32_t* id = begin; id != end; ++id) {
      // Without a table the state is 0, which reads as opaque, not hidden and cut.
      const std::uint8_t state = table ? table->getState(*id) : 0;
      // In the ghost round, state 0x84 is needed even for a box reached only as cut. State 0x04 is
      // needed only if the box was also reached otherwise, and 0x05 never, being hidden.
      const bool needed = ((state & kGhost) != 0) == mGhostMode && (state & kHidden) == 0 &&
                          (!onlyCut || (state & kNotCut) != 0);
      // markNeeded stands before the updater test so that the mark is set even when there is no
      // updater.
      if (needed && mStateBuffer->markNeeded(*id) && updater) updater->setOcclusionState(*id, true);
    }
  }
}

} // namespace kv
