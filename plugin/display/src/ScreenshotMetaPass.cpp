/*
 * Takes a screenshot tile through visibility, shading and blending, first for opaque geometry and
 * then for ghosts, and hands back its colour and id textures. renderTile is a state machine over
 * mMode: OpaqueVisibility, OpaqueShading, GhostVisibility, GhostShading, FinalBlend, TileDone. A
 * tile stays in a visibility mode across calls until the state buffer and the loader both report
 * complete content. mStateBuffer and mTileStartStamp are shared by address with the passes of the
 * sub-pipeline. Loader and occlusion settings go up in prepareForNewScreenShotUtf8 and come back
 * down in restoreSettings.
 */
#include <LumerisPlugin/ScreenshotMetaPass.h>

#include "PluginLog.h"
#include "DisplayAccess.h"

#include <LumerisPlugin/EngineSearch.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/OcclusionGhostPass.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionOpaquePass.h>
#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>
#include <LumerisPlugin/VisualStateTablePostProcess.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzResourceController.h>

#include <GL/glew.h>

#include <vector>

namespace kv::client {

namespace {

// Looked up by name in the sub-pipeline. setScreenshotMode then reads its passes by position, so
// their order matters as much as this name.
constexpr const char* kSwitchingConfiguration = "ScreenshotSwitchingPipe";

kv::OcclusionManager* OcclusionOf(kal::qzDMIApplication* application) {
  KevraneDisplay* display = DisplayOf(application);
  return display ? display->editOcclusionManager() : nullptr;
}

qz::qzGenericPassPipeline::Configuration* SwitchingConfiguration(qz::qzGenericPassPipeline* pipeline) {
  return pipeline ? pipeline->editConfiguration(kSwitchingConfiguration) : nullptr;
}

// The passes of the single configuration of a meta pass's sub-pipeline.
const std::vector<qz::qzGenericPass*>* SubPasses(qz::qzGenericPass* pass) {
  // Null when the pass is no meta pass, or when its sub-pipeline is absent or has no
  // configuration. Passes of a second configuration would not be seen.
  auto* meta = dynamic_cast<qz::qzGenericMetaPass*>(pass);
  qz::qzGenericPassPipeline* sub = meta ? meta->getSubPipeline() : nullptr;
  if (!sub || sub->getConfigurations().empty()) return nullptr;
  return &sub->getConfigurations().front().getPasses();
}

// Nearest filtering, the context's size.
qz::TextureDescriptor Described(qz::TextureMode mode, const qz::qzOpenGLPassRenderingContext& context,
                                GLenum internalFormat, GLenum format, GLenum type, GLint filter = GL_NEAREST) {
  return qz::TextureDescriptor(mode, context.getContextWidth(), context.getContextSize()[1], true, GL_TEXTURE_2D,
                               internalFormat, format, type, filter, filter, 0);
}

// Format, type and filter equal those with which UnpackIDPass describes DEPTH_COPY, and
// UnpackedIds does the same for UNPACKED_INSTANCE_IDS. Keep both places in step.
qz::TextureDescriptor DepthCopy(qz::TextureMode mode, const qz::qzOpenGLPassRenderingContext& context) {
  return Described(mode, context, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE);
}

qz::TextureDescriptor UnpackedIds(qz::TextureMode mode, const qz::qzOpenGLPassRenderingContext& context) {
  return Described(mode, context, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
}

// Half-float colour for the pictures made before the blend; the blended result is requested as
// GL_RGBA8 instead.
qz::TextureDescriptor LitImage(qz::TextureMode mode, const qz::qzOpenGLPassRenderingContext& context) {
  return Described(mode, context, GL_RGBA16F, GL_RGBA, GL_FLOAT);
}

bool SameCamera(const qz::qzCamera& a, const qz::qzCamera& b) {
  return a.isCameraFrameStrictlyEqual(b) && a.isCameraFrustumStrictlyEqual(b);
}

} // namespace

ScreenshotMetaPass::ScreenshotMetaPass(const std::string& name, kal::qzDMIApplication* application)
    : kal::kalScreenshotMetaPass(name, application) {}

ScreenshotMetaPass::~ScreenshotMetaPass() = default;

// Returns the first client of the streamed type, or null when the engine, its controller or such a
// client is missing. Callers look it up at each use and keep no pointer to it.
ofLoader::ResourceRequestClient* ScreenshotMetaPass::FindRequestClient(kal::qzDMIApplication* application) {
  qz::qzEngineInterface* engine = EngineOf(application);
  if (!engine) return nullptr;
  qz::qzResourceController* resources = findResourceController(*engine);
  if (!resources) return nullptr;
  for (qz::qzResourceRequestClientInterface* client : resources->getClients())
    if (auto* streamed = dynamic_cast<ofLoader::ResourceRequestClient*>(client)) return streamed;
  return nullptr;
}

// Addresses are handed over, not values, so ScreenshotOcclusionResultsPass, which resolves both
// names, sees a new stamp without another compile. Both members must stay in place as long as the
// pipeline uses them.
void ScreenshotMetaPass::declareGlobalVariableForSubPipeline(qz::qzGenericPassPipeline* pipeline,
                                                             qz::qzGenericPassPipelineCompileContext* context) {
  kal::kalScreenshotMetaPass::declareGlobalVariableForSubPipeline(pipeline, context);
  if (!pipeline) return;
  pipeline->declareGlobalVariable("StateBuffer", "StateBuffer", &mStateBuffer, context);
  pipeline->declareGlobalVariable("JobStartStamp", "JobStartStamp", &mTileStartStamp, context);
}

// A job starts in the opaque round with a fresh stamp. takeProcessedContent and the results pass
// accept only content stamped later, so answers to earlier work cannot complete this job. Without
// an engine the old stamp stays.
void ScreenshotMetaPass::onJobBegin() {
  kal::kalScreenshotMetaPass::onJobBegin();
  setScreenshotMode(OpaqueVisibility);
  if (qz::qzEngineInterface* engine = EngineOf(getApplication())) mTileStartStamp = engine->generateStamp();
}

void ScreenshotMetaPass::setScreenshotMode(std::int32_t mode) {
  mMode = mode;
  // TileDone has no step of its own: the enabled flags stay as FinalBlend left them.
  if (mode == TileDone) return;
  qz::qzGenericPassPipeline::Configuration* switching = SwitchingConfiguration(getSubPipeline());
  if (!switching) return;
  const std::vector<qz::qzGenericPass*>& steps = switching->getPasses();
  const bool visibility = mode == OpaqueVisibility || mode == GhostVisibility;
  // Indexed by position in the configuration: visibility, opaque shading, ghost shading, blend.
  // GhostVisibility gives {true, false, false, false}. A pass after the fourth keeps its own
  // setting.
  const bool enabled[4] = {visibility, mode == OpaqueShading, mode == GhostShading, mode == FinalBlend};
  for (std::size_t i = 0; i < steps.size() && i < 4; ++i)
    if (steps[i]) steps[i]->setEnabled(enabled[i]);
  if (!visibility || steps.empty()) return;
  const bool ghost = mode == GhostVisibility;
  // The passes inside the visibility step must turn together. If the results pass asked for ghosts
  // while the fill still drew opaque geometry, needed marks could stay unanswered and the tile
  // would go on waiting.
  if (const std::vector<qz::qzGenericPass*>* fill = SubPasses(steps[0])) {
    for (qz::qzGenericPass* pass : *fill) {
      if (auto* highDef = dynamic_cast<of::ofFillGBufferHighDefPass*>(pass)) highDef->enableGhost(ghost);
      if (dynamic_cast<kv::OcclusionOpaquePass*>(pass)) pass->setEnabled(!ghost);
      if (dynamic_cast<kv::OcclusionGhostPass*>(pass)) pass->setEnabled(ghost);
      if (auto* results = dynamic_cast<kv::ScreenshotOcclusionResultsPass*>(pass)) results->setGhostMode(ghost);
    }
  }
  // Opaque mode passes (true, false) and ghost mode (false, true); restoreSettings later passes
  // true for both.
  if (kv::OcclusionManager* occlusion = OcclusionOf(getApplication()))
    occlusion->setTestFlags(ofLoader::VisibilityTestFlags::FromBooleans(!ghost, ghost));
}

// Settings go up before the base call, so they already hold for whatever that call starts.
bool ScreenshotMetaPass::prepareForNewScreenShotUtf8(const std::string& outputPath, int width, int height,
                                                     const qz::qzCamera* camera,
                                                     kal::kalScreenShotListener* listener, bool watermark,
                                                     qz::qzCamera::ConstantFovPolicy policy, bool alpha,
                                                     bool extractIds, kal::kalScreenshotFrustumSplitter::SSAA ssaa,
                                                     float& verticalFov) {
  if (DisplayOf(getApplication())) {
    // Settings raised by a screenshot that never ended come back first, so
    // that the values saved now are the user's.
    restoreSettings();
    if (ofLoader::ResourceRequestClient* client = FindRequestClient(getApplication())) {
      client->setLoadingPolicy(ofLoader::ResourceRequestClient::DistanceOnly);
      std::uint64_t triangles = 0, gpuBytes = 0, dynamicTriangles = 0;
      float fullLoadDistance = 0.0f, minProjectedSize = 0.0f;
      // Only the triangle budget changes. The other values are read first because the setter takes
      // all five at once, and they go back as they came.
      client->getLoadingParameters(triangles, gpuBytes, fullLoadDistance, minProjectedSize, dynamicTriangles);
      mSavedTriangleBudget = triangles;
      client->setLoadingParameters(kScreenshotTriangleBudget, gpuBytes, fullLoadDistance, minProjectedSize,
                                   dynamicTriangles);
    }
    if (kv::OcclusionManager* occlusion = OcclusionOf(getApplication())) {
      occlusion->setActiveWaitMode(true);
      // Saved before 0 replaces it. Despite its name, mSavedQueryBudget holds the update delay.
      mSavedQueryBudget = occlusion->getUpdateDelay();
      occlusion->setUpdateDelay(0);
    }
    mSettingsRaised = true;
  }
  // Lets renderTile log a missing client once per screenshot, even if it is called again before
  // the cancel takes effect.
  mMissingClientReported = false;
  std::vector<FX::VisualStateTablePostProcess*> postProcesses;
  if (qz::qzGenericPassPipeline::Configuration* switching = SwitchingConfiguration(getSubPipeline()))
    EngineSettingsModel::collectPasses(*switching, postProcesses, true);
  // The outline width follows the supersampling factor: a factor of 4 gives 4 px, while a value
  // other than 2, 4 or 8 gives 1 px.
  const int s = int(ssaa);
  const float outline = s == 2 || s == 4 || s == 8 ? float(s) : 1.0f;
  for (FX::VisualStateTablePostProcess* post : postProcesses) post->setOutlineWidthPx(outline);
  const bool started = kal::kalScreenshotMetaPass::prepareForNewScreenShotUtf8(
      outputPath, width, height, camera, listener, watermark, policy, alpha, extractIds, ssaa, verticalFov);
  // A screenshot refused here never ends: nothing may stay raised for it.
  if (!started) restoreSettings();
  return started;
}

void ScreenshotMetaPass::onScreenshotDone(bool deleteJobFolder) {
  kal::kalScreenshotMetaPass::onScreenshotDone(deleteJobFolder);
  restoreSettings();
}

// Called before settings are raised, after a refused start and when a screenshot is done. The flag
// makes a repeated call do nothing, so the saved values are written once per raise and do not
// overwrite later changes.
void ScreenshotMetaPass::restoreSettings() {
  if (!mSettingsRaised) return;
  mSettingsRaised = false;
  KevraneDisplay* display = DisplayOf(getApplication());
  if (!display) return;
  if (ofLoader::ResourceRequestClient* client = FindRequestClient(getApplication())) {
    // The policy returns to a fixed value, the triangle budget and the update delay to saved ones.
    // The remaining loading parameters are read afresh, so a change made to them during the
    // screenshot survives.
    client->setLoadingPolicy(ofLoader::ResourceRequestClient::SizeAndDistance);
    std::uint64_t triangles = 0, gpuBytes = 0, dynamicTriangles = 0;
    float fullLoadDistance = 0.0f, minProjectedSize = 0.0f;
    client->getLoadingParameters(triangles, gpuBytes, fullLoadDistance, minProjectedSize, dynamicTriangles);
    client->setLoadingParameters(mSavedTriangleBudget, gpuBytes, fullLoadDistance, minProjectedSize,
                                 dynamicTriangles);
  }
  if (VisualStateUpdater* updater = display->editVisualStateUpdater()) updater->resetOcclusionState();
  if (kv::OcclusionManager* occlusion = display->editOcclusionManager()) {
    occlusion->setActiveWaitMode(false);
    occlusion->setTestFlags(ofLoader::VisibilityTestFlags::FromBooleans(true, true));
    occlusion->setUpdateDelay(mSavedQueryBudget);
  }
}

// Takes over the loader's last answer and returns whether the loader calls itself up to date. An
// answer stamped at or before the job's start is refused as a whole: no mark is set and the tile
// keeps waiting.
bool ScreenshotMetaPass::takeProcessedContent(ofLoader::ResourceRequestClient& client, const qz::qzCamera& camera) {
  ofLoader::RequestContentProcessedVisibilityInfo processed(qz::Stamp::Invalid());
  bool upToDate = false;
  client.getLastProcessedInfo(processed, upToDate);
  if (!(processed.mStamp > mTileStartStamp)) return false;
  if (!SameCamera(processed.mCamera, camera))
    pluginlog::Line(qz::CRITICAL) << "Screenshot consistency error ! Renderer received a tile declared to be up to "
                                     "date by the loader, but the camera is not consistent";
  // Culled instances count as dealt with. They may never be drawn, and without this mark scanTile
  // would report them missing for as long as they are needed.
  for (std::uint32_t id : processed.mCulledInstances) mStateBuffer.markProcessed(id);
  return upToDate;
}

void ScreenshotMetaPass::drawStep(qz::qzOpenGLPassRenderingContext& context) { drawWithSubPipeline(&context); }

// Sets colour and ids only in the blend step; a false result means there is no finished picture
// yet. One call can pass through several modes: with all content present it goes from
// OpaqueVisibility to TileDone and draws five times.
bool ScreenshotMetaPass::renderTile(qz::qzOpenGLPassRenderingContext& context, qz::TextureReference& colour,
                                    qz::TextureReference& ids) {
  qz::TextureManager* textures = qz::qzGLRenderer::GetTextureManager();
  if (!textures) return true;
  ofLoader::ResourceRequestClient* client = FindRequestClient(getApplication());
  if (!client) {
    // Nothing would ever load the tile's geometry: the tile could only be
    // drawn again every frame for ever.
    if (!mMissingClientReported)
      pluginlog::Line(qz::CRITICAL) << "Screenshot cancelled: the engine has no streamed-geometry client to load "
                                       "the tile's geometry";
    mMissingClientReported = true;
    CancelScreenshot(getApplication());
    return false;
  }
  // Asked once, ahead of the loop, so a ghost round reached in the same call relies on the same
  // answer. The processed marks must also be in the buffer before scanTile reads it.
  const bool ready = takeProcessedContent(*client, getTileCamera());

  for (;;) {
    if (mMode == OpaqueVisibility || mMode == GhostVisibility) {
      drawStep(context);
      // Scanned after the draw, since drawing runs the passes that mark geometry as needed or
      // drawn.
      const ScreenshotStateBuffer::TileState state = mStateBuffer.scanTile();
      if (state == ScreenshotStateBuffer::GeometryLoadError) {
        CancelScreenshot(getApplication());
        return false;
      }
      // The mode is left as it is, so the next call repeats just this visibility step. In the
      // ghost round the opaque picture is kept meanwhile, because its textures are static.
      if (state == ScreenshotStateBuffer::GeometryMissing || !ready) return false;
      if (mMode == OpaqueVisibility) {
        setScreenshotMode(OpaqueShading);
        drawStep(context);
        // The opaque picture, its depth and ids must outlive the ghost steps.
        const qz::TextureReference opaque =
            textures->requestNamedTexture("OUT_TEXTURE", LitImage(qz::TM_DYNAMIC, context));
        textures->lockTextureWithName(opaque, "OPAQUE_OUT_TEXTURE");
        textures->makeStatic(opaque);
        textures->makeStatic(textures->requestNamedTexture("DEPTH_COPY", DepthCopy(qz::TM_DYNAMIC, context)));
        textures->makeStatic(
            textures->requestNamedTexture("UNPACKED_INSTANCE_IDS", UnpackedIds(qz::TM_DYNAMIC, context)));
        // Nothing is drawn between begin and end: the capture is opened with the colour bit only,
        // between the opaque and the ghost round. If it cannot open, the G-buffer's textures are
        // released instead.
        if (getGBuffer()->beginCapture(true, GL_COLOR_BUFFER_BIT)) getGBuffer()->endCapture();
        else getGBuffer()->releaseTextures();
        setScreenshotMode(GhostVisibility);
        continue;
      }
      setScreenshotMode(GhostShading);
      drawStep(context);
      // The ghost picture gets a name of its own because OUT_TEXTURE is requested again for the
      // blended image.
      textures->lockTextureWithName(textures->requestNamedTexture("OUT_TEXTURE", LitImage(qz::TM_DYNAMIC, context)),
                                    "GHOST_OUT_TEXTURE");
      setScreenshotMode(FinalBlend);
      continue;
    }
    if (mMode == FinalBlend) {
      // Counterpart of the three makeStatic calls after opaque shading; a texture pinned there
      // must be freed here. The requests say TM_STATIC because that is the mode the textures are
      // in by now.
      textures->makeDynamic(textures->requestNamedTexture("OPAQUE_OUT_TEXTURE", LitImage(qz::TM_STATIC, context)));
      textures->makeDynamic(textures->requestNamedTexture("DEPTH_COPY", DepthCopy(qz::TM_STATIC, context)));
      textures->makeDynamic(
          textures->requestNamedTexture("UNPACKED_INSTANCE_IDS", UnpackedIds(qz::TM_STATIC, context)));
      drawStep(context);
      // Same name as the lit pictures but another description: 8-bit colour with linear filtering.
      colour = textures->requestNamedTexture(
          "OUT_TEXTURE", Described(qz::TM_DYNAMIC, context, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR));
      ids = textures->requestNamedTexture("UNPACKED_INSTANCE_IDS", UnpackedIds(qz::TM_DYNAMIC, context));
      setScreenshotMode(TileDone);
    }
    break;
  }
  return ready && mMode == TileDone;
}

} // namespace kv::client
