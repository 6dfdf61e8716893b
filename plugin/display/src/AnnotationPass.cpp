/*
 * Draws annotations through an annotation renderer and merges them into the frame's colour, depth
 * and, if asked for, instance id images. begin prepares a framebuffer with the merge targets and
 * tells the renderer which textures to use. run lets the renderer draw, blends its output with the
 * current images in a full-screen quad, and publishes the results under the names the inputs had.
 * The inputs and the merge targets are separate textures because a texture cannot be reliably
 * sampled while it is being rendered to. A helper that reads a font file into memory is defined
 * here too.
 */
#include <LumerisPlugin/AnnotationPass.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <GL/glew.h>

#include <QFile>

#include <initializer_list>

namespace kv {

namespace client {

// The path is taken as UTF-8. The buffer is cleared before the file is opened, so a failed open
// leaves it empty instead of holding the bytes of an earlier font. An empty file also counts as a
// failure.
bool loadFontFileData(const std::string& path, std::vector<unsigned char>& bytes, void*) {
  bytes.clear();
  QFile file(QString::fromUtf8(path.data(), int(path.size())));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.readAll();
  bytes.resize(std::size_t(data.size()));
  std::copy(data.begin(), data.end(), bytes.begin());
  return !bytes.empty();
}

} // namespace client

namespace {

// One filter serves for both minification and magnification, and the context's size flag is set.
qz::TextureDescriptor Texture(qz::TextureMode mode, int width, int height, std::uint32_t internalFormat,
                              std::uint32_t format, std::uint32_t type, std::uint32_t filter) {
  return qz::TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, internalFormat, format, type, filter, filter,
                               0);
}

} // namespace

// With ids, the depth comes from the existing G-buffer texture, which is marked static and taken
// over. Without them the annotations get a dynamic depth target of their own. run relies on this
// mode when it decides whether to release the depth.
AnnotationPass::AnnotationPass(const std::string& name, qz::qzGLAnnotationRenderer* renderer, bool withIds)
    : qz::qzOpenGLPass(name), mRenderer(renderer), mFrameBuffer(new qz::FrameBufferObject(false)), mWithIds(withIds),
      mColorSource("ANNOTATION_COLOR_OUT", qz::TM_DYNAMIC, false), mIdSource("ANNOTATION_ID_OUT", qz::TM_DYNAMIC, false),
      mDepthSource(withIds ? qz::AnnotationTextureSource("GBUFFER_DEPTH", qz::TM_STATIC, true)
                           : qz::AnnotationTextureSource("ANNOTATION_DEPTH_OUT", qz::TM_DYNAMIC, false)) {}

AnnotationPass::~AnnotationPass() = default;

void AnnotationPass::begin(bool flag) {
  // The base call has to come first, as the context is tested and read right after it.
  qz::qzOpenGLPass::begin(flag);
  if (!mCurrentContext) return;
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  // A depth descriptor is present only once the attachments have been described, so it marks a
  // later call, where the size is all that needs updating.
  if (mFrameBuffer->getDescriptor().getDepthDescriptor()) {
    mFrameBuffer->setDescriptorTextureSize(width, height);
  } else {
    qz::FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
    // Format, type and filter match those run requests for OUT_TEXTURE, because this attachment is
    // later published under that name. The same holds for the id and depth attachments, so change
    // both places together.
    qz::FBOColorDescriptor colour(qz::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
    colour.lockName = "NEW_OUT_TEXTURE";
    descriptor.editColorDescriptors().push_back(colour);
    if (mWithIds) {
      // Ids need nearest filtering: a blend of two neighbouring ids would be a third, unrelated
      // id. This must stay the second colour attachment, since run picks it by index 1.
      qz::FBOColorDescriptor ids(qz::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
      ids.lockName = "NEW_UNPACKED_INSTANCE_IDS";
      descriptor.editColorDescriptors().push_back(ids);
    }
    qz::FBOColorDescriptor depth(qz::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                                 GL_NEAREST, GL_NEAREST, 0);
    depth.lockName = "NEW_DEPTH_COPY";
    descriptor.setDepthDescriptor(depth);
    mFrameBuffer->setDescriptor(descriptor);
  }
  if (mRenderer) mRenderer->setTextureSources(mColorSource, mIdSource, mDepthSource);
}

void AnnotationPass::run() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !mRenderer || !renderer || !renderer->getTextureManager() || !mCurrentContext->mShaderMgr)
    return;
  // If the renderer reports that it drew nothing, the blend is skipped and the current images keep
  // their names.
  bool drawn = false;
  mRenderer->renderAnnotations(mCurrentContext, drawn);
  if (!drawn) return;

  const int width = mCurrentContext->getContextWidth(), height = mCurrentContext->getContextHeight();
  qz::TextureManager& textures = *renderer->getTextureManager();
  const qz::TextureReference colour = textures.tryRequestNamedTexture(
      "OUT_TEXTURE", Texture(qz::TM_DYNAMIC, width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR));
  const qz::TextureReference depth = textures.tryRequestNamedTexture(
      "DEPTH_COPY", Texture(qz::TM_DYNAMIC, width, height, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                            GL_UNSIGNED_BYTE, GL_NEAREST));
  qz::TextureReference ids;
  if (mWithIds)
    ids = textures.tryRequestNamedTexture("UNPACKED_INSTANCE_IDS", Texture(qz::TM_DYNAMIC, width, height, GL_RGBA8,
                                                                           GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST));
  // The id texture is required only when ids are in use; otherwise its reference stays invalid by
  // design.
  if (!colour.isValid() || !depth.isValid() || (mWithIds && !ids.isValid())) return;

  qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  // The program is looked up once and kept; a failed lookup is tried again on the next run.
  if (!mProgram) mProgram = shaders->get(mWithIds ? "annotationBlend" : "annotationBlendNoMRT");
  if (!mProgram) return;
  glEnable(GL_DEPTH_TEST);
  // OpenGL writes depth only while the depth test is enabled, so the test stays on and is made to
  // pass for every fragment. With the test disabled the quad would leave the depth attachment
  // unwritten.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  if (shaders->use(mProgram)) {
    shaders->activateCurrent();
    // The renderer describes its own targets without the context's size
    // flag; a depth taken over is the G-buffer's, which has it.
    const auto rendererTexture = [&](const qz::AnnotationTextureSource& source, std::uint32_t internalFormat,
                                     std::uint32_t format, std::uint32_t type) {
      return textures.tryRequestNamedTexture(
          source.mName, qz::TextureDescriptor(source.mMode, width, height, source.mTakeOverExisting, GL_TEXTURE_2D,
                                              internalFormat, format, type, GL_NEAREST, GL_NEAREST, 0));
    };
    const qz::TextureReference annotationColour =
        rendererTexture(mColorSource, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const qz::TextureReference annotationIds = rendererTexture(mIdSource, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const qz::TextureReference annotationDepth =
        rendererTexture(mDepthSource, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    if (mFrameBuffer->beginCapture(false, 0)) {
      std::int32_t unit = 0;
      // Each call takes the next texture unit and points the sampler at it. With ids the units run
      // from 0 for IDTexture to 5 for AnnotationDepthTexture; without them ColorTexture gets 0 and
      // the last is 4. A missing texture binds 0, so the numbering does not shift.
      const auto bind = [&](const char* sampler, const qz::TextureReference& texture) {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, texture.isValid() ? texture.getTextureId() : 0);
        mProgram->setUniformNameScalari(sampler, &unit);
        ++unit;
      };
      if (mWithIds) bind("IDTexture", ids);
      bind("ColorTexture", colour);
      bind("DepthTexture", depth);
      bind("AnnotationIDTexture", annotationIds);
      bind("AnnotationColorTexture", annotationColour);
      bind("AnnotationDepthTexture", annotationDepth);
      renderer->drawFullScreenTextureQuad(mCurrentContext);
      // Counting down unbinds every unit used and leaves unit 0 active.
      while (unit > 0) {
        --unit;
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
      }
    }
    for (const qz::TextureReference& texture : {annotationColour, annotationIds})
      if (texture.isValid()) textures.releaseTexture(texture);
    // Only a depth target of the annotations' own is released; one taken over from the G-buffer is
    // left alone.
    if (mDepthSource.mMode == qz::TM_DYNAMIC && annotationDepth.isValid()) textures.releaseTexture(annotationDepth);
    mFrameBuffer->endCapture();
    shaders->desactivateCurrent();
  }
  glDepthFunc(GL_LESS);

  // The merged images take the names the later readers know.
  const qz::FBODescriptor& descriptor = mFrameBuffer->getDescriptor();
  // Finds an attachment's texture by its NEW_ name and the framebuffer's size, then locks it under
  // the public name. If it cannot be obtained, that name is left as it was.
  const auto republish = [&](const qz::FBOColorDescriptor& attachment, const std::string& name) {
    qz::TextureDescriptor request;
    attachment.copyToTextureDescriptor(request);
    request.width = descriptor.mWidth;
    request.height = descriptor.mHeight;
    request.target = GL_TEXTURE_2D;
    const qz::TextureReference texture = textures.tryRequestNamedTexture(attachment.lockName, request);
    if (texture.isValid()) textures.lockTextureWithName(texture, name);
  };
  republish(descriptor.getColorDescriptors()[0], "OUT_TEXTURE");
  if (mWithIds) republish(descriptor.getColorDescriptors()[1], "UNPACKED_INSTANCE_IDS");
  republish(*descriptor.getDepthDescriptor(), "DEPTH_COPY");
}

} // namespace kv
