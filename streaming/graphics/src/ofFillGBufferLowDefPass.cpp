/*
 * Draws the low-definition models, one static and one dynamic, into the same named G-buffer
 * textures as the detailed geometry. An instance works either as first pass, which draws both
 * models, or as a later pass, which draws only a dynamic one. The two are linked through pipeline
 * variables: each publishes its mRenderable flag, and the later pass starts from the first one's
 * value. run decides whether there is anything to do and opens the framebuffer, drawGeometricModel
 * sets up program and state, and the static model is cut down to the index ranges selected for the
 * camera.
 */
#include <LiveGenGraphics/ofFillGBufferLowDefPass.h>

#include "ofGBufferPassSupport.h"

#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

namespace of {

namespace {

// One bit per program option, combined by getShaderLowDef and read back by VariantName; these
// values are not those of the high-definition pass.
constexpr std::uint32_t kTransparent = 1, kCutPlanes = 2, kGrouped = 4, kTable = 8, kOnlyLowDef = 16, kCompact = 32;

qz::FBOColorDescriptor attachment(const char* name, std::uint32_t internalFormat, std::uint32_t format,
                                  std::uint32_t type) {
  // The G-buffer's texture of that name, as the pipeline's G-buffer made
  // it (sized after the context), drawn into and published again for the
  // passes after this one.
  qz::FBOColorDescriptor color(qz::TextureMode(1), true, internalFormat, format, type, GL_NEAREST, GL_NEAREST);
  color.sourceName = color.lockName = name;
  return color;
}

} // namespace

ofFillGBufferLowDefPass::ofFillGBufferLowDefPass(const std::string& name, const ofGeometryManager& manager,
                                                 const ofVisualStateTable* table, bool onlyLowDef, bool firstPass)
    : qz::qzOpenGLPass(name), mGeometryManager(manager), mVisualStateTable(table),
      mFrameBuffer(new qz::FrameBufferObject(false)), mFirstPass(firstPass), mOnlyLowDef(onlyLowDef) {
  mFrameBuffer->IncrementReferences();
  // The layout is fixed, so it is built once here; run only changes its size.
  qz::FBODescriptor descriptor(0, 0, GL_TEXTURE_2D);
  descriptor.editColorDescriptors().push_back(attachment("GBUFFER_COLOR", GL_RGBA16F, GL_RGBA, GL_FLOAT));
  descriptor.editColorDescriptors().push_back(attachment("INSTANCE_ID", GL_RGBA16F, GL_RGBA, GL_FLOAT));
  descriptor.setDepthDescriptor(
      attachment("GBUFFER_DEPTH", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));
  mFrameBuffer->setDescriptor(descriptor);
}

ofFillGBufferLowDefPass::~ofFillGBufferLowDefPass() { mFrameBuffer->DecrementReferences(); }

// Left empty, without a call to the base class: the descriptor is complete since the constructor
// and run sets the size itself.
void ofFillGBufferLowDefPass::begin(bool) {}

void ofFillGBufferLowDefPass::end(bool flag, bool wait, bool check) { qz::qzOpenGLPass::end(flag, wait, check); }

// Lookups that fail leave null pointers, which run reads as false. The output variables are given
// the address of mRenderable, so passes that read them see what run last wrote.
void ofFillGBufferLowDefPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  void* target = nullptr;
  mDrawingTransparentItems = nullptr;
  if (qz::qzGenericPassPipeline::ResolveInputVariable("ofIsDrawingTransparentItems", "bool", &target, context, true))
    mDrawingTransparentItems = static_cast<bool*>(target);
  if (mFirstPass) {
    // The first pass has no predecessor to read from, so it publishes its flag under its own name
    // and stops here.
    qz::qzGenericPassPipeline::DeclareOutputVariable("IsRenderableOTFItemsFirstPass", "bool", &mRenderable, context);
    return;
  }
  target = nullptr;
  mFirstPassRenderable = nullptr;
  if (qz::qzGenericPassPipeline::ResolveInputVariable("IsRenderableOTFItemsFirstPass", "bool", &target, context,
                                                      true))
    mFirstPassRenderable = static_cast<bool*>(target);
  qz::qzGenericPassPipeline::DeclareOutputVariable("IsRenderableOTFItems", "bool", &mRenderable, context);
}

// Key 10 (table and cut planes) gives "ofGBufferLowDef_Opaque_cutplanes", while key 0 gives
// "ofGBufferLowDef_Opaque_noVT".
std::string ofFillGBufferLowDefPass::VariantName(std::uint32_t key, std::string* defines) {
  std::string name = "ofGBufferLowDef";
  std::string code;
  if (key & kTransparent) {
    name += "_Transparent";
    code += "#define TRANSPARENT\n";
  } else {
    name += "_Opaque";
  }
  auto add = [&](bool on, const char* suffix, const char* define) {
    if (!on) return;
    name += suffix;
    code += define;
  };
  add(key & kCutPlanes, "_cutplanes", "#define CUT_PLANES\n");
  add(key & kGrouped, "_groupedcutplanes", "#define CUT_PLANES_GROUPED\n");
  // The one inverted bit: having a visual state table is the plain case, and its absence adds the
  // suffix and the define.
  add(!(key & kTable), "_noVT", "#define NO_VISUAL_TABLE\n");
  add(key & kOnlyLowDef, "_onlyLowDef", "#define ONLY_LOW_DEF\n");
  add(key & kCompact, "_optimizedVBO", "#define OPTIMIZED_VBO\n");
  if (defines) *defines = code;
  return name;
}

qz::qzShader* ofFillGBufferLowDefPass::getShaderLowDef(bool transparent, bool cutPlanes, bool grouped, bool table,
                                                       bool onlyLowDef) {
  const std::uint32_t key = (transparent ? kTransparent : 0) | (cutPlanes ? kCutPlanes : 0) |
                            (grouped ? kGrouped : 0) | (table ? kTable : 0) | (onlyLowDef ? kOnlyLowDef : 0) |
                            (mGeometryManager.getGeometryFormat() != 0 ? kCompact : 0);
  std::string defines;
  const std::string name = VariantName(key, &defines);
  // MakeVariant returns the slot's program when there is one. Version 0 keeps the parent's, and
  // the compact bit decides whether the integer attributes are mapped.
  return impl::MakeVariant(mPrograms[key % mPrograms.size()], name, "ofGBufferLowDef", defines, 0, key & kCompact);
}

void ofFillGBufferLowDefPass::run() {
  mDrawCalls = 0;
  // The first pass starts from false, a later one from the first pass's result. If the later pass
  // then leaves for want of transparent items, it still reports true when the first one was
  // renderable.
  mRenderable = mFirstPass ? false : (mFirstPassRenderable && *mFirstPassRenderable);
  const bool transparent = (mDrawingTransparentItems && *mDrawingTransparentItems) || mGhost;
  // Only a table can tell that there are no transparent items; without one the sub-pass goes
  // ahead.
  if (transparent && mVisualStateTable && !mVisualStateTable->hasTransparentItems()) return;
  // Set before the context and the models are looked at, so it says that the sub-pass was not
  // ruled out, not that something was drawn.
  mRenderable = true;
  if (!mCurrentContext) return;
  mFrameBuffer->setDescriptorTextureSize(mCurrentContext->getViewportWidth(), mCurrentContext->getViewportHeight());
  if (mFrameBuffer->beginCapture(false, 0)) drawGeometricModel(transparent);
  mFrameBuffer->endCapture();
}

void ofFillGBufferLowDefPass::drawGeometricModel(bool transparent) {
  qz::qzShader* program =
      getShaderLowDef(transparent, mGeometryManager.hasEnabledCutPlane(), mGeometryManager.hasGroupedCutPlane(),
                      mVisualStateTable != nullptr, mOnlyLowDef);
  // The static model belongs to the first pass alone, so a later pass does not draw it twice. The
  // dynamic model is asked for separately for each kind of pass.
  qz::qzGeometry* staticModel = mFirstPass && mStaticEnabled ? mGeometryManager.getLowDefModel() : nullptr;
  qz::qzGeometry* dynamic = mDynamicEnabled ? mGeometryManager.getDynamicLowDefModel(mFirstPass) : nullptr;
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager();
  // The context itself needs no test, since run returns earlier without one. The camera is tested
  // here for drawStaticModel as well.
  if (!program || (!staticModel && !dynamic) || !renderer || !shaders || !mCurrentContext->getCamera()) return;

  // The program must be active before the uniforms below are sent, as OpenGL sets them on the
  // program in use.
  shaders->use(program);
  shaders->activateCurrent();
  impl::SetCameraUniforms(*program, *mCurrentContext->getCamera());
  if (mGeometryManager.hasEnabledCutPlane())
    renderer->sendCutPlaneUniforms(shaders, mGeometryManager.getCutPlaneList(), mGeometryManager.hasGroupedCutPlane());
  if (mVisualStateTable) impl::BindVisualStates(*program, *mVisualStateTable);

  const bool culling = impl::ApplyRenderStates(*mCurrentContext, GL_LESS);
  if (staticModel) drawStaticModel(*staticModel);
  if (dynamic) draw(*dynamic);
  impl::RestoreRenderStates(culling);
  // Unit 0 is released only when BindVisualStates filled it above.
  if (mVisualStateTable) qz::qzShader::BindOnly(0, GL_TEXTURE_2D, 0);
  shaders->desactivateCurrent();
}

// Sends a whole model. Its buffers are handed to loadGPUData at each call, before the draw that
// reads them.
void ofFillGBufferLowDefPass::draw(qz::qzGeometry& geometry) {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (geometry.getVertexBuffer()) renderer->loadGPUData(geometry.getVertexBuffer().get(), true);
  if (geometry.getIndexBuffer()) renderer->loadGPUData(geometry.getIndexBuffer().get(), true);
  // drawBasicGeometry wants a counter to write to; its value is not used here.
  std::uint32_t counter = 0;
  renderer->drawBasicGeometry(&geometry, mCurrentContext, counter, nullptr, nullptr, nullptr);
  ++mDrawCalls;
}

void ofFillGBufferLowDefPass::drawStaticModel(qz::qzGeometry& model) {
  // Drawn as lines, a copy lights pixels whose centres its box misses (a
  // line a pixel wide, its ends widened): the whole model is sent.
  if (mCurrentContext->mWireframe) {
    draw(model);
    return;
  }
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  // The ranges belong to one model and are rebuilt only when another one comes, while the
  // selection below is made anew at each draw.
  if (!mStaticRanges.isBuiltFor(model)) mStaticRanges.build(model);
  const qz::qzCamera& camera = *mCurrentContext->getCamera();
  // View times projection, in the same order as SetCameraUniforms, so the ranges are chosen with
  // the transform the program draws with.
  mStaticRanges.select(camera.getView() * camera.getProjection(), mCurrentContext->getViewportWidth(),
                       mCurrentContext->getViewportHeight());
  // No range selected means nothing to send, and mDrawCalls stays as it was.
  if (mStaticRanges.counts().empty()) return;
  // Offsets and counts go in pairs, one for each range, and all of them count as a single draw
  // call.
  renderer->drawGeometryRanges(&model, mStaticRanges.offsets(), mStaticRanges.counts());
  ++mDrawCalls;
}

} // namespace of
