/*
 * Culls the scene with the context's camera and publishes the result to the pipeline as
 * "VisibleSet". The variable declared in inOutVariableResolution carries the pointer taken from
 * mCuller, so this pass must outlive its readers.
 */
#include <qzRendering/qzClassicOcclusionPass.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

namespace {
constexpr std::uint32_t kCullBits = 0x45u;
} // namespace

qzClassicOcclusionPass::qzClassicOcclusionPass(const std::string& name) : qzOpenGLPass(name) {}
qzClassicOcclusionPass::~qzClassicOcclusionPass() = default;

std::string qzClassicOcclusionPass::getStats() const {
  return "Number ov Visible Items: " + std::to_string(mCuller.GetVisibleSet().size());
}

std::uint32_t qzClassicOcclusionPass::getResourceValidationMask() const {
  return qzTexture::msTextureID | qzIndexBuffer::msIndexBufferID | qzVertexBuffer::GetResourceType();
}

void qzClassicOcclusionPass::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzGenericPassPipeline::DeclareOutputVariable("VisibleSet", "qzVisibleSet*", mCuller.GetVisibleSetPtr(), context);
}

void qzClassicOcclusionPass::run() {
  qzSpatial* root = mCurrentContext ? mCurrentContext->mScene : nullptr;
  qzCamera* camera = mCurrentContext ? mCurrentContext->getCamera() : nullptr;
  // Without one of these bits on the root the culler is not touched, and the set of the last run
  // stays.
  if (!root || !camera || !(root->getDirtinessFlags() & kCullBits)) return;
  // Comes before SetCamera, so that the culler is not handed a camera with outdated matrices.
  camera->updateMatrices();
  mCuller.SetCamera(camera);
  mCuller.ComputeVisibleSet(root, editLODPolicy(), false);
}

} // namespace qz
