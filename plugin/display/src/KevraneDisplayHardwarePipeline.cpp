// The OpenGL engine's pipeline, as the display assembles it: the light
// shaders, the engine controllers of the streamed build, the pipeline's
// global variables and the "standard" and "Screenshot" configurations. The
// order of the passes is fixed here.

#include <LumerisPlugin/KevraneDisplay.h>

#include "DisplayAccess.h"

#include <LumerisPlugin/AnnotationPass.h>
#include <LumerisPlugin/BRDFPass.h>
#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/CreateGBufferPass.h>
#include <LumerisPlugin/FillGBufferHighDefPass.h>
#include <LumerisPlugin/OcclusionDownloadPass.h>
#include <LumerisPlugin/OcclusionGhostPass.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionOpaquePass.h>
#include <LumerisPlugin/OcclusionResultsPass.h>
#include <LumerisPlugin/RenderingMetaPass.h>
#include <LumerisPlugin/SSAOPass.h>
#include <LumerisPlugin/SceneGraphAnalyzer.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/ScreenshotMetaPass.h>
#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>
#include <LumerisPlugin/ScreenshotSubMetaPass.h>
#include <LumerisPlugin/ScreenshotVisibleLightsPass.h>
#include <LumerisPlugin/UnpackIDPass.h>
#include <LumerisPlugin/VisualStateTablePostProcess.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofFillGBufferLowDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzGLText/AnnotationRenderMetrics.h>
#include <qzGLText/FontLoader.h>
#include <qzGLText/qzGLAnnotationRenderer.h>
#include <qzGLText/qzGLTextController.h>
#include <qzRendering/GBufferFormat.h>
#include <qzRendering/SmoothAAPass.h>
#include <qzRendering/qz2DPrimitivesPass.h>
#include <qzRendering/qzCoreResourceRequestClient.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzShaderMgr.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>

#include <QSettings>

#include <initializer_list>

namespace kv::client {

namespace {

const char* const kEnvironmentMaps = "./resources/Envmaps";
const char* const kGroundTexture = "./resources/textures/metal.jpg";

// A new sub-pipeline reporting to the engine's statistics, holding one
// configuration of the given passes.
qz::qzGenericPassPipeline* SubPipeline(qz::qzOpenGLEngine& engine, const std::string& name,
                                       const std::string& description,
                                       std::initializer_list<qz::qzGenericPass*> passes) {
  auto* pipeline = new qz::qzGenericPassPipeline();
  pipeline->setStatisticsCollector(engine.getStatCollector());
  qz::qzGenericPassPipeline::Configuration configuration(name, description);
  for (qz::qzGenericPass* pass : passes) configuration.pushPass(pass);
  pipeline->addConfiguration(configuration, false);
  return pipeline;
}

} // namespace

bool KevraneDisplay::instanciateHardwarePipeline(ScreenshotWorkFlow*,
                                                 qz::qzMultithreadTemplateHolder<std::string>& tokenHolder) {
  kal::qzDMRenderer* renderer = mApplication->getDMRenderer();
  auto* engine = dynamic_cast<qz::qzOpenGLEngine*>(renderer->getEngine());
  if (!engine) return false;
  setHardwareShaders(*engine);
  instanciateHardwareControllers(*engine, tokenHolder);

  qz::qzGenericPassPipeline* pipeline = engine->getPipeline();
  qz::qzGenericPassPipelineCompileContext* globals = &pipeline->editGlobalCompileContext();
  pipeline->declareGlobalVariable("ofIsDrawingTransparentItems", "bool", &mDrawingTransparentItems, globals);
  pipeline->declareGlobalVariable("OcclusionManager", "kvOcclusionManager", mOcclusionManager.get(), globals);
  pipeline->declareGlobalVariable("AllowPulseHighlight", "bool*", &mAllowPulseHighlight, globals);

  qz::GBufferFormat format;
  format.mTarget = 3553;
  format.mDepthFormat = 35056;
  format.mColorPrecision = 0;
  format.mColorTargets = {{1, "GBUFFER_COLOR"}, {1, "INSTANCE_ID"}};
  format.mDepthTextureMode = 1;
  format.mDepthVariableName = "GBUFFER_DEPTH";
  createHardwareMainPipeline(*engine, format);
  createHardwareScreenshotPipeline(*engine, format);

  engine->updateRenderingModes();
  engine->setRenderingMode("standard");
  if (qz::qzScene* scene = engine->getScene()) {
    qz::qzPointer<qz::qzScene> held(scene);
    held->getAmbiant() = Wm4::ColorRGB(0.2f, 0.2f, 0.2f);
  }
  mResourceController->startProcessing({mResourceRequestClient, new qz::qzCoreResourceRequestClient(false)});
  engine->setNbDrawAfterLastChange(2);
  return true;
}

void KevraneDisplay::setHardwareShaders(qz::qzOpenGLEngine&) {
  qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager();
  shaders->setLightShaderFromType(3, "kvSpot");
  shaders->setLightShaderFromType(2, "kvPoint");
  shaders->setLightShaderFromType(1, "kvDirectional");
  // The programs, the display's among them, are listed in the rendering
  // core's one catalogue, which the DM renderer has handed to the engine.
}

void KevraneDisplay::instanciateHardwareControllers(qz::qzOpenGLEngine& engine,
                                                    qz::qzMultithreadTemplateHolder<std::string>& tokenHolder) {
  mScreenPicker = std::make_unique<ScreenPicker>();
  mScreenPicker->setOpenGLEngine(&engine);
  mScreenPicker->setPriority(100);
  engine.installController(mScreenPicker.get());

  mSceneGraphAnalyzer = std::make_unique<SceneGraphAnalyzer>(mApplication);
  mSceneGraphAnalyzer->setOcclusionManager(mOcclusionManager.get());
  engine.installController(mSceneGraphAnalyzer.get());

  const unsigned loaderThreads =
      mApplication->getSettings().value(QStringLiteral("Resources/loaderthreadcount")).toUInt();
  mResourceController = std::make_unique<qz::qzResourceController>(&engine, loaderThreads);
  mResourceController->setPriority(80);
  mResourceRequestClient = new ofLoader::ResourceRequestClient(&engine, tokenHolder, mGeometryManager.get(),
                                                               mOcclusionManager.get(), mStatisticCollector);
  // The loader chooses what to load from the visual states (hidden,
  // selected, needed by a screenshot tile): the table hands it a copy of
  // every change.
  if (mVisualStateTable) mVisualStateTable->setStateReceiver(&mResourceRequestClient->getBWList());
  engine.installController(mResourceController.get());

  // The engine's controllers keep it; destruction finds it by its type.
  engine.installController(new qz::qzGLTextController());

  kal::qzDMRenderer* renderer = mApplication->getDMRenderer();
  renderer->setXRayEnabled(false);
  qz::qzPointer<qz::qzNode> annotationNode(new qz::qzNode());
  annotationNode->SetName("AnnotationBvNode");
  renderer->getModelRoot()->attachChild(annotationNode.get());
  mGLAnnotationRenderer = std::make_unique<qz::qzGLAnnotationRenderer>(
      annotationNode, qz::annotation::AnnotationRenderMetrics(12.0f, 3.0f, 0.25f, 0.75f, 96.0f));
  qz::annotation::FontLoader& fonts = mGLAnnotationRenderer->editFontLoader();
  fonts.setGetFontDataCallback(&loadFontFileData, nullptr);
  qz::annotation::FontLoader::RegisterSystemFonts(fonts);
}

void KevraneDisplay::createHardwareMainPipeline(qz::qzOpenGLEngine& engine, const qz::GBufferFormat& format) {
  of::ofGeometryManager& geometry = *mGeometryManager;
  of::ofVisualStateTable& table = *mVisualStateTable;
  auto highDef = [&](bool cutPlaneEdges) {
    auto* pass = new of::ofFillGBufferHighDefPass("SubPipe", geometry, table, cutPlaneEdges);
    mHighDefPasses.push_back(pass);
    return pass;
  };
  auto lowDef = [&](bool onlyLowDef, bool firstPass) {
    auto* pass = new of::ofFillGBufferLowDefPass("SubPipe", geometry, &table, onlyLowDef, firstPass);
    mLowDefPasses.push_back(pass);
    return pass;
  };
  auto* ssao = new FX::SSAOPass("SubPipe", &table, false);
  ssao->setRadiusSample(3000.0f);
  ssao->setScale(5.0f);
  ssao->setIntensity(10.0f);
  of::ofFillGBufferHighDefPass* opaqueHighDef = highDef(false);
  of::ofFillGBufferLowDefPass* opaqueFirstLowDef = lowDef(false, true);
  of::ofFillGBufferLowDefPass* opaqueLowDef = lowDef(false, false);
  qz::qzGenericPassPipeline* opaque =
      SubPipeline(engine, "opaqueSub", "otf3t",
                  {opaqueHighDef, opaqueFirstLowDef, new kv::OcclusionOpaquePass("SubPipe"), opaqueLowDef,
                   new kv::BRDFPass("SubPipe", kEnvironmentMaps, mMaterialManager.get(), true), highDef(true),
                   new FX::VisualStateTablePostProcess("SubPipe", &table), ssao});

  of::ofFillGBufferHighDefPass* ghostHighDef = highDef(false);
  of::ofFillGBufferLowDefPass* ghostFirstLowDef = lowDef(false, true);
  of::ofFillGBufferLowDefPass* ghostLowDef = lowDef(false, false);
  ghostHighDef->enableGhost(true);
  ghostFirstLowDef->enableGhost(true);
  ghostLowDef->enableGhost(true);
  auto* ghostOcclusion = new kv::OcclusionGhostPass("SubPipe");
  // Between the two tests only these fills write the G-buffer's depth (the
  // lighting, the post-processes, the id unpacking and the cut-plane edges
  // leave it, the ghost sub-pipeline clears colour only): when none of them
  // drew, the ghost test reads the depth the opaque one read. A disabled
  // fill keeps its last counts, which at worst builds the pyramid again.
  // The passes outlive the pipeline's runs, as for the fills' own tables.
  ghostOcclusion->setSameDepthTest([opaqueLowDef, ghostHighDef, ghostFirstLowDef] {
    return opaqueLowDef->getDrawCallCount() == 0 && ghostHighDef->getDrawCallCount() == 0 &&
           ghostFirstLowDef->getDrawCallCount() == 0;
  });
  qz::qzGenericPassPipeline* ghost =
      SubPipeline(engine, "subRender", "otf3t",
                  {ghostHighDef, ghostFirstLowDef, ghostOcclusion, ghostLowDef,
                   new kv::BRDFPass("SubPipe", kEnvironmentMaps, mMaterialManager.get(), false)});

  auto* createGBuffer = new kv::CreateGBufferPass("mainPipe");
  createGBuffer->setFormat(format);
  // The opaque meta-pass clears colour and depth of the same attachments
  // right after, with the same values and no pass between: the G-buffer pass
  // only makes them exist at the frame's size (and clears a rebuilt one).
  createGBuffer->setClear(false);
  auto* opaqueMeta = new kv::RenderingMetaPass(true, "mainPipe");
  opaqueMeta->useParentContext(true);
  opaqueMeta->setSubPipeline(opaque, true);
  auto* ghostMeta = new kv::RenderingMetaPass(false, "mainPipe");
  ghostMeta->useParentContext(true);
  ghostMeta->setSubPipeline(ghost, true);
  // Without a ghost part the ghost fills draw nothing and its lighting only
  // clears its output: the G-buffer need not be cleared for them.
  // The table outlives the passes, as for the fills.
  ghostMeta->setContentTest([states = &table] { return states->hasTransparentItems(); });
  auto* blend = new kv::BlendPass("mainPipe", mApplication);
  blend->setGroundTexture(kGroundTexture);
  // The same answer: without a ghost part nothing veils the opaque image.
  blend->setGhostTest([states = &table] { return states->hasTransparentItems(); });

  qz::qzGenericPassPipeline::Configuration standard("standard", "standard rendering passes");
  for (qz::qzGenericPass* pass :
       std::initializer_list<qz::qzGenericPass*>{new kv::OcclusionResultsPass("mainPipe"), createGBuffer, opaqueMeta,
                                                 new UnpackIDPass("mainPipe"), ghostMeta,
                                                 new kv::OcclusionDownloadPass("mainPipe"), blend,
                                                 new qz::qz2DPrimitivesPass("mainPipe"),
                                                 new qz::FX::SmoothAAPass("mainPipe"),
                                                 new kv::AnnotationPass("mainPipe", mGLAnnotationRenderer.get(), true)})
    standard.pushPass(pass);
  engine.getPipeline()->addConfiguration(standard, false);
}

void KevraneDisplay::createHardwareScreenshotPipeline(qz::qzOpenGLEngine& engine, const qz::GBufferFormat& format) {
  of::ofVisualStateTable& table = *mVisualStateTable;
  auto* fillStep = new kv::ScreenshotSubMetaPass("ScreenshotConfFillGBuffer");
  auto* opaqueStep = new kv::ScreenshotSubMetaPass("ScreenshotConfOpaqueLightingAndPostProcess");
  auto* ghostStep = new kv::ScreenshotSubMetaPass("ScreenshotConfGhostLightingAndPostProcess");
  auto* finalStep = new kv::ScreenshotSubMetaPass("ScreenshotFinalBlend");

  mScreenshotOcclusionPass = new kv::ScreenshotOcclusionResultsPass("ScreenshotSubPipe", mApplication);
  fillStep->setSubPipeline(
      SubPipeline(engine, "ScreenshotFillGBuffer", "",
                  {mScreenshotOcclusionPass,
                   new FillGBufferHighDefPass("ScreenshotSubPipe", *mGeometryManager, table, mScreenshotOcclusionPass),
                   new kv::OcclusionOpaquePass("ScreenshotSubPipe"), new kv::OcclusionGhostPass("ScreenshotSubPipe"),
                   new kv::OcclusionDownloadPass("ScreenshotSubPipe")}),
      true);

  auto* postProcess = new FX::VisualStateTablePostProcess("ScreenshotSubPipe", &table);
  postProcess->setPulseOff(true);
  auto* ssao = new FX::SSAOPass("ScreenshotSubPipe", &table, true);
  ssao->setRadiusSample(30.0f);
  ssao->setIntensity(10.0f);
  ssao->setScale(5.0f);
  opaqueStep->setSubPipeline(
      SubPipeline(engine, "ScreenshotOpaqueLightingAndPostProcess", "",
                  {new UnpackIDPass("ScreenshotSubPipe"),
                   new kv::ScreenshotVisibleLightsPass("ScreenshotSubPipe", mOcclusionManager.get()),
                   new kv::BRDFPass("ScreenshotSubPipe", kEnvironmentMaps, mMaterialManager.get(), true), postProcess,
                   ssao}),
      true);

  ghostStep->setSubPipeline(
      SubPipeline(engine, "ScreenshotGhostLightingAndPostProcess", "",
                  {new kv::ScreenshotVisibleLightsPass("ScreenshotGhostSubPipe", mOcclusionManager.get()),
                   new kv::BRDFPass("ScreenshotGhostSubPipe", kEnvironmentMaps, mMaterialManager.get(), false)}),
      true);

  auto* blend = new kv::BlendPass("ScreenshotPipe", mApplication);
  blend->setGroundTexture(kGroundTexture);
  finalStep->setSubPipeline(SubPipeline(engine, "ScreenshotFinalBlend", "",
                                        {blend, new qz::qz2DPrimitivesPass("ScreenshotPipe"),
                                         new qz::FX::SmoothAAPass("ScreenshotPipe"),
                                         new kv::AnnotationPass("ScreenshotPipe", mGLAnnotationRenderer.get(), false)}),
                            true);

  auto* screenshot = new ScreenshotMetaPass("ScreenshotPipe", mApplication);
  screenshot->setFormat(format);
  screenshot->setSubPipeline(
      SubPipeline(engine, "ScreenshotSwitchingPipe", "", {fillStep, opaqueStep, ghostStep, finalStep}), true);
  for (qz::qzGenericMetaPass* meta : std::initializer_list<qz::qzGenericMetaPass*>{screenshot, fillStep, opaqueStep,
                                                                                   ghostStep, finalStep})
    meta->useParentContext(true);

  qz::qzGenericPassPipeline::Configuration configuration("Screenshot", "");
  configuration.pushPass(screenshot);
  engine.getPipeline()->addConfiguration(configuration, false);
  // High-definition screenshots are rendered by this pass, with the near
  // and far distances the analyzer fits; finalizeDisplay takes both back.
  if (ScreenshotAction* action = ScreenshotActionOf(mApplication))
    action->setScreenshotInterface(mSceneGraphAnalyzer.get(), screenshot);
}

} // namespace kv::client
