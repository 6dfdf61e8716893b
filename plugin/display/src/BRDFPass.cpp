/*
 * Computes the lighting of a frame from the G-buffer and the material tables, building on the
 * general BRDF pass. The constructor names the shader programs, and initLightingData and
 * fetchLightingDataTextures describe and then fill the five textures those shaders read. Those two
 * methods are tied together by index, so the order of the sources must be the same in both. run
 * skips the lighting altogether when the pipeline reports nothing renderable, and the upload hooks
 * send the table sizes to whichever shader is current.
 */
#include <LumerisPlugin/BRDFPass.h>

#include <LumerisPlugin/MaterialManager.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/GBufferDescriptor.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGPUMaterialManager.h>
#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzMaterialStateTable.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

namespace kv {

namespace {

using Descriptor = qz::LightingDataSource::Descriptor;

qz::LightingDataSource Source(std::vector<Descriptor> descriptors) {
  qz::LightingDataSource source;
  source.mDescriptors = std::move(descriptors);
  return source;
}

// Id and size are set together, and the sizes are in texels.
void Feed(qz::LightingDataSource& source, std::uint32_t id, std::uint32_t width, std::uint32_t height) {
  source.mTextureId = id;
  source.mWidth = width;
  source.mHeight = height;
}

void Feed(qz::LightingDataSource& source, const qz::qzGPUTextureBuffer& buffer) {
  Feed(source, buffer.getGPUTexId(), buffer.getGPUTexWidth(), buffer.getGPUTexHeight());
}

} // namespace

BRDFPass::BRDFPass(const std::string& name, const std::string& environmentFolder,
                   kv::client::MaterialManager* materials, bool opaque)
    : qz::qzOpenGLPassBRDF(name, environmentFolder, opaque, "RECONSTRUCTED_DEPTH"),
      mEnvironmentFolder(environmentFolder), mMaterials(materials), mOpaque(opaque) {
  // The addresses of the two tables are kept, so the tables have to outlive this pass. Without a
  // material manager they are not taken, and the code that uses them tests for that.
  if (mMaterials) {
    mSceneItemTable = &mMaterials->getSceneItemTable();
    mStreamedTable = &mMaterials->getStreamedTable();
  }
  setLightPrograms("kvDirectional", "kvPoint", "kvSpot");
  setAmbientProgram("kvBRDFAmbient");
  // The default lights light the whole view: one pass adds them with the
  // ambient term, reading each pixel's material once.
  setFoldedLightingProgram("kvBRDFLighting");
  // The blend puts the background wherever the opaque depth is 1 and mixes
  // the ghost image in only where ghost geometry lies: the lit value of a
  // pixel where nothing was drawn is never shown.
  setDrawnPixelsOnly(true);
}

BRDFPass::~BRDFPass() = default;

// Each input is resolved to a pointer to a bool held elsewhere, so run sees its current value
// without resolving it again. A pointer may stay null, which run treats as not bound.
void BRDFPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  qz::qzOpenGLPassBRDF::inOutVariableResolution(context);
  qz::qzGenericPassPipeline::ResolveInputVariable("IsRenderableOTFItems", "bool",
                                                  reinterpret_cast<void**>(&mRenderableStreamedItems), context, true);
  qz::qzGenericPassPipeline::ResolveInputVariable("IsRenderableRFItems", "bool",
                                                  reinterpret_cast<void**>(&mRenderableSceneItems), context, true);
}

void BRDFPass::run() {
  // Lighting is skipped only if at least one flag is bound and no bound flag is true. One flag
  // bound to false with the other unbound skips it; one false and one true does not; with neither
  // bound the pass lights as usual, since nothing is known about the content.
  const bool anyBound = mRenderableStreamedItems || mRenderableSceneItems;
  const bool anyRenderable = (mRenderableStreamedItems && *mRenderableStreamedItems) ||
                             (mRenderableSceneItems && *mRenderableSceneItems);
  if (anyBound && !anyRenderable) {
    qz::FrameBufferObject* output = getAccumLightingFBO();
    // Opening the capture with a clear and closing it at once empties the accumulated light, so
    // later readers do not see the previous contents.
    if (output->beginCapture(true, GL_COLOR_BUFFER_BIT)) output->endCapture();
    return;
  }
  qz::qzOpenGLPassBRDF::run();
}

// Uniform values belong to a single program, so the sizes are sent for the light programs as well
// as for the ambient one. They do not depend on the light.
void BRDFPass::uploadCustomParameters(qz::qzLight*) { sendTableSizes(); }

void BRDFPass::uploadAmbientParameters() { sendTableSizes(); }

void BRDFPass::sendTableSizes() {
  // The constructor takes the tables only from a non-null manager, so testing them also covers the
  // use of mMaterials below.
  if (!mSceneItemTable || !mStreamedTable || !mCurrentContext || !mCurrentContext->mShaderMgr) return;
  const qz::qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
  const qz::qzGPUMaterialManager* gpu = mMaterials->getGPUMaterialManager();
  if (!shader || !gpu) return;
  const qz::qzGPUTextureBuffer& materials = gpu->getGPUTextureBuffer();
  const float mapSize[2] = {float(materials.getGPUTexWidth()), float(materials.getGPUTexHeight())};
  // The quotient is taken before the conversion to float, so texels left over at the end of a row
  // are not counted. With 4 pixels per material, a width of 10 would give 2 materials per row.
  const float perRow = float(materials.getGPUTexWidth() / kPixelsPerMaterial);
  const float perMaterial = float(kPixelsPerMaterial);
  const float sceneItems[2] = {float(mSceneItemTable->getWidth()), float(mSceneItemTable->getHeight())};
  const float streamed[2] = {float(mStreamedTable->getWidth()), float(mStreamedTable->getHeight())};
  shader->setUniformNameVec2f("MaterialMapSize", mapSize);
  shader->setUniformNameScalarf("MaterialPerRow", &perRow);
  shader->setUniformNameScalarf("PixelPerMaterial", &perMaterial);
  shader->setUniformNameVec2f("TrivoMSTSize", sceneItems);
  shader->setUniformNameVec2f("OTFMSTSize", streamed);
}

void BRDFPass::initLightingData(std::vector<qz::LightingDataSource>& sources) {
  sources.clear();
  sources.reserve(5);
  // The first two sources are the G-buffer's colour attachments in order. The alpha channel of
  // each carries one part of the material id, so a shader needs both to rebuild it.
  sources.push_back(Source({{"Normal", "rgb"}, {"MaterialIDLSB", "a"}}));
  sources.push_back(Source({{"InstanceID", "rgb"}, {"MaterialIDMSB", "a"}}));
  sources.push_back(Source({{"MaterialData", "rgba"}}));
  sources.push_back(Source({{"OTFMaterialState", "rgba"}}));
  sources.push_back(Source({{"TrivoMaterialState", "rgba"}}));
}

void BRDFPass::fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) {
  const qz::FBODescriptor* gbuffer = getGBufferDescriptor();
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  // The source count must be the five that initLightingData pushes, and the G-buffer must have
  // exactly two colour attachments. Otherwise the sources keep what they held.
  if (!gbuffer || gbuffer->getColorDescriptors().size() != 2 || !gbuffer->getDepthDescriptor() || !renderer ||
      !renderer->getTextureManager() || !mCurrentContext || sources.size() != 5)
    return;
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  for (std::size_t i = 0; i < 2; ++i) {
    const qz::FBOColorDescriptor& attachment = gbuffer->getColorDescriptors()[i];
    qz::TextureDescriptor wanted;
    attachment.copyToTextureDescriptor(wanted);
    wanted.width = width;
    wanted.height = height;
    wanted.target = gbuffer->mTarget;
    const qz::TextureReference texture =
        renderer->getTextureManager()->requestNamedTexture(attachment.lockName, wanted);
    // A texture that cannot be obtained is passed on as id 0, still with the viewport size.
    Feed(sources[i], texture.isValid() ? texture.getTextureId() : 0, std::uint32_t(width), std::uint32_t(height));
  }
  if (const qz::qzGPUMaterialManager* gpu = mMaterials ? mMaterials->getGPUMaterialManager() : nullptr)
    Feed(sources[2], gpu->getGPUTextureBuffer());
  // The streamed table goes to index 3 and the scene item table to 4, as in initLightingData;
  // swapping them would make each shader lookup read the other table.
  if (mStreamedTable) Feed(sources[3], mStreamedTable->getGPUBuffer());
  if (mSceneItemTable) Feed(sources[4], mSceneItemTable->getGPUBuffer());
}

} // namespace kv
