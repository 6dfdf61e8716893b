/*
 * Draws a full-screen quad that reads the G-buffer's id and depth textures and writes them to two
 * textures locked as UNPACKED_INSTANCE_IDS and DEPTH_COPY. begin prepares the frame buffer and run
 * does the drawing. ScreenshotMetaPass later requests both results by these names.
 */
#include <LumerisPlugin/UnpackIDPass.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <GL/glew.h>

namespace kv::client {

UnpackIDPass::UnpackIDPass(const std::string& name)
    : qz::qzOpenGLPass(name), mFrameBuffer(new qz::FrameBufferObject(false)) {}

UnpackIDPass::~UnpackIDPass() = default;

void UnpackIDPass::begin(bool flag) {
  qz::qzOpenGLPass::begin(flag);
  if (!mCurrentContext) return;
  const int width = mCurrentContext->getContextWidth(), height = mCurrentContext->getContextHeight();
  // A depth descriptor shows that the frame buffer was described by an earlier begin; then only
  // the size has to follow the context.
  if (mFrameBuffer->getDescriptor().getDepthDescriptor()) {
    mFrameBuffer->setDescriptorTextureSize(width, height);
    return;
  }
  qz::FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
  qz::FBOColorDescriptor ids(qz::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
  ids.lockName = "UNPACKED_INSTANCE_IDS";
  descriptor.editColorDescriptors().push_back(ids);
  qz::FBOColorDescriptor depth(qz::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                               GL_NEAREST, GL_NEAREST, 0);
  depth.lockName = "DEPTH_COPY";
  descriptor.setDepthDescriptor(depth);
  mFrameBuffer->setDescriptor(descriptor);
}

void UnpackIDPass::run() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !renderer->getTextureManager() || !mCurrentContext->mShaderMgr) return;
  const int width = mCurrentContext->getContextWidth(), height = mCurrentContext->getContextHeight();
  qz::TextureManager& textures = *renderer->getTextureManager();
  // Both inputs must already exist under their names. If either is missing, the pass returns
  // before it touches the depth state.
  const qz::TextureReference ids = textures.tryRequestNamedTexture(
      "INSTANCE_ID", qz::TextureDescriptor(qz::TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA,
                                           GL_FLOAT, GL_NEAREST, GL_NEAREST, 0));
  const qz::TextureReference depth = textures.tryRequestNamedTexture(
      "GBUFFER_DEPTH", qz::TextureDescriptor(qz::TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8,
                                             GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
  if (!ids.isValid() || !depth.isValid()) return;
  qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  qz::qzShader* program = shaders->get("kvIDUnpack");
  if (!program || !shaders->use(program)) return;
  shaders->activateCurrent();
  // OpenGL writes depth only while the depth test is enabled. GL_ALWAYS therefore keeps the test
  // on but lets every pixel through, whatever depth the target held before.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  if (mFrameBuffer->beginCapture(false, 0)) {
    // A sampler uniform takes the number of a texture unit, not a texture id: 0 and 1 match the
    // units bound here.
    const std::int32_t units[2] = {0, 1};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ids.getTextureId());
    program->setUniformNameScalari("IDTexture", &units[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
    program->setUniformNameScalari("DepthTexture", &units[1]);
    renderer->drawFullScreenTextureQuad(mCurrentContext);
    // Both units are unbound, so later passes do not inherit these textures, and unit 0 is left
    // active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  mFrameBuffer->endCapture();
  shaders->desactivateCurrent();
  // Back to OpenGL's default comparison; with GL_ALWAYS left in place, later geometry would ignore
  // depth order.
  glDepthFunc(GL_LESS);
}

void UnpackIDPass::end(bool flag, bool wait, bool check) { qz::qzOpenGLPass::end(flag, wait, check); }

} // namespace kv::client
