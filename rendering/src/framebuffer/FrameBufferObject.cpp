/*
 * Renders into textures borrowed from the texture manager, through a framebuffer that is rebuilt
 * only when those textures change. The descriptors say which colour and depth textures are wanted;
 * beginCapture requests and binds them, and endCapture unbinds and gives them back. mCaptureState
 * follows this path: 0 holds nothing, 1 holds the textures, 2 is bound for drawing as well. The
 * first colour texture can also be read back through a pixel buffer between beginReadContent and
 * endReadContent.
 */
#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzPixelBufferObject.h>

#include <GL/glew.h>

#include <iostream>

namespace qz {

// ------------------------------------------------------------------ descriptors

FBOColorDescriptor::FBOColorDescriptor(TextureMode mode_, bool followsContextSize_, std::uint32_t internalFormat_,
                                       std::uint32_t pixelFormat_, std::uint32_t pixelType_,
                                       std::uint32_t magFilter_, std::uint32_t minFilter_,
                                       std::uint32_t maxMipLevel_)
    : mode(mode_), followsContextSize(followsContextSize_), internalFormat(internalFormat_),
      pixelFormat(pixelFormat_), pixelType(pixelType_), magFilter(magFilter_), minFilter(minFilter_),
      maxMipLevel(maxMipLevel_) {}

bool FBOColorDescriptor::operator==(const FBOColorDescriptor& o) const {
  return mode == o.mode && followsContextSize == o.followsContextSize && internalFormat == o.internalFormat &&
         pixelFormat == o.pixelFormat && pixelType == o.pixelType && magFilter == o.magFilter &&
         minFilter == o.minFilter && maxMipLevel == o.maxMipLevel && sourceName == o.sourceName &&
         lockName == o.lockName;
}

// Size and target are left alone, as an attachment does not know them; lockTextures fills them in
// from the FBODescriptor.
void FBOColorDescriptor::copyToTextureDescriptor(TextureDescriptor& d) const {
  d.mode = mode;
  d.resizeWithContext = followsContextSize;
  d.internalFormat = internalFormat;
  d.format = pixelFormat;
  d.type = pixelType;
  d.magFilter = magFilter;
  d.minFilter = minFilter;
  d.maxMipLevel = maxMipLevel;
}

FBODescriptor::FBODescriptor(std::int32_t width, std::int32_t height, std::uint32_t target)
    : mWidth(width), mHeight(height), mTarget(target) {}

// The depth descriptor is held by a unique pointer, so it is cloned; the two objects share nothing
// afterwards.
FBODescriptor::FBODescriptor(const FBODescriptor& other)
    : mWidth(other.mWidth), mHeight(other.mHeight), mTarget(other.mTarget), mColors(other.mColors),
      mDepth(other.mDepth ? std::make_unique<FBOColorDescriptor>(*other.mDepth) : nullptr) {}

FBODescriptor& FBODescriptor::operator=(const FBODescriptor& other) {
  // The copy is complete before this object changes. The line relies on a move assignment taking
  // the temporary; without one it would call this operator again.
  if (this != &other) *this = FBODescriptor(other);
  return *this;
}

bool FBODescriptor::operator==(const FBODescriptor& o) const {
  if (mWidth != o.mWidth || mHeight != o.mHeight || mColors != o.mColors) return false;
  // With a depth descriptor missing on either side, the two are equal only if both lack one. Past
  // this line both pointers can be followed.
  if (!mDepth || !o.mDepth) return !mDepth && !o.mDepth;
  return *mDepth == *o.mDepth;
}

void FBODescriptor::setDepthDescriptor(const FBOColorDescriptor& depth) {
  if (mDepth)
    *mDepth = depth;
  else
    mDepth = std::make_unique<FBOColorDescriptor>(depth);
}

// ------------------------------------------------------------------ frame buffer object

namespace {

bool sameTexture(const TextureReference& a, const TextureReference& b) {
  // Two invalid references count as the same, a valid and an invalid one as different. Valid ones
  // are compared by GL texture name.
  if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
  return a.getTextureId() == b.getTextureId();
}

} // namespace

// The 0 x 0 descriptor makes lockTextures refuse until a real size is set.
FrameBufferObject::FrameBufferObject(bool withReadBack) : mDescriptor(0, 0, GL_TEXTURE_2D), mWithReadBack(withReadBack) {}

FrameBufferObject::~FrameBufferObject() {
  // An object that never built a framebuffer makes no GL call here; otherwise the GL context must
  // still be current.
  if (mFramebuffer != 0) {
    const GLuint name = mFramebuffer;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
    glDeleteFramebuffersEXT(1, &name);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  }
}

void FrameBufferObject::DecrementReferences() const {
  // The object deletes itself with its last reference, so it must come from new and may not be
  // touched after that call.
  if (--mReferences == 0) delete this;
}

void FrameBufferObject::setDescriptor(const FBODescriptor& descriptor) {
  if (mDescriptor != descriptor) mDescriptor = descriptor;
}

// Changes no GL object by itself: the size is used when lockTextures next requests textures.
void FrameBufferObject::setDescriptorTextureSize(std::int32_t width, std::int32_t height) {
  mDescriptor.mWidth = width;
  mDescriptor.mHeight = height;
}

// False does not always mean that nothing is held: with an incomplete framebuffer the textures are
// already locked and mCaptureState is 1. endCapture then gives them back, and it does no harm
// after the earlier failures either.
bool FrameBufferObject::beginCapture(bool clear, std::uint32_t clearMask) {
  if (!lockTextures()) return false;
  return bindFBO(clear, clearMask);
}

void FrameBufferObject::endCapture() {
  if (mCaptureState == 2) unbindFBO();
  releaseTextures();
}

bool FrameBufferObject::lockTextures() {
  const std::vector<FBOColorDescriptor>& colors = mDescriptor.getColorDescriptors();
  const FBOColorDescriptor* depth = mDescriptor.getDepthDescriptor();
  // A depth attachment and at least one colour are required. These refusals come before any
  // request, so there is nothing to give back.
  if (mDescriptor.mWidth == 0 || mDescriptor.mHeight == 0 || depth == nullptr || colors.empty()) return false;
  TextureManager* manager = qzGLRenderer::GetTextureManager();
  if (manager == nullptr) return false;

  // The textures of the last capture serve as hints, so the manager can return the same ones and
  // the rebuild is avoided. Colours added since then start as invalid references.
  mCandidates = mAttached;
  mCandidates.resize(colors.size());
  mCandidateDepth = mAttachedDepth;
  const auto obtain = [&](const FBOColorDescriptor& attachment, TextureReference& candidate) {
    TextureDescriptor wanted;
    attachment.copyToTextureDescriptor(wanted);
    wanted.width = mDescriptor.mWidth;
    wanted.height = mDescriptor.mHeight;
    wanted.target = mDescriptor.mTarget;
    // An attachment with a source name asks for that named texture; the others pass their old
    // texture as a hint.
    candidate = attachment.sourceName.empty() ? manager->requestTextureHint(candidate, wanted)
                                              : manager->requestNamedTexture(attachment.sourceName, wanted);
    if (!attachment.lockName.empty()) manager->lockTextureWithName(candidate, attachment.lockName);
  };
  for (std::size_t i = 0; i < colors.size(); ++i) obtain(colors[i], mCandidates[i]);
  obtain(*depth, mCandidateDepth);

  // One changed texture is enough to rebuild: if colour 1 goes from texture 7 to 9 while colour 0
  // and depth stay, everything is attached anew.
  bool same = mCandidates.size() == mAttached.size() && sameTexture(mCandidateDepth, mAttachedDepth);
  for (std::size_t i = 0; same && i < mCandidates.size(); ++i) same = sameTexture(mCandidates[i], mAttached[i]);
  if (!same) {
    // The old set is kept for computeFBO, which has to clear its slots. Going from three colours
    // to one, slots 1 and 2 would otherwise keep their old textures.
    mDetached = std::move(mAttached);
    mDetachedDepth = mAttachedDepth;
    mAttached = mCandidates;
    mAttachedDepth = mCandidateDepth;
    mComplete = computeFBO();
  }
  mCaptureState = 1;
  // For unchanged textures this is the verdict of the last build; the GL status is not asked
  // again.
  return mComplete;
}

bool FrameBufferObject::computeFBO() {
  if (qzGLRenderer::GetGLRenderer() == nullptr) return false;
  ++mBuildCount;
  if (mFramebuffer == 0) {
    GLuint name = 0;
    glGenFramebuffersEXT(1, &name);
    mFramebuffer = name;
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
  const GLenum target = mDescriptor.mTarget;
  // Depth and stencil are cleared first because the new depth texture may have no stencil part,
  // and the old stencil attachment would then remain.
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, target, 0, 0);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, target, 0, 0);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_STENCIL_ATTACHMENT, target, 0, 0);
  for (std::size_t i = 0; i < mDetached.size(); ++i)
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GLenum(GL_COLOR_ATTACHMENT0_EXT + i), target, 0, 0);
  // Giving the detached textures back is releaseTextures' work.
  mDetached.clear();
  mDetachedDepth = TextureReference();

  mDrawBuffers.clear();
  for (std::size_t i = 0; i < mAttached.size(); ++i) {
    const GLuint texture = mAttached[i].isValid() ? mAttached[i].getTextureId() : 0;
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GLenum(GL_COLOR_ATTACHMENT0_EXT + i), target, texture, 0);
    mDrawBuffers.push_back(std::uint32_t(GL_COLOR_ATTACHMENT0_EXT + i));
  }
  // The buffer's size depends on the format and size of the first colour texture, so it is made
  // anew with each build.
  mPixelBuffer.reset();
  if (mWithReadBack && !mAttached.empty() && mAttached[0].isValid()) {
    const std::int32_t bytes = ReadBackBytesPerPixel(mAttached[0].getDescriptor().internalFormat);
    if (bytes > 0)
      mPixelBuffer =
          std::make_unique<qzPixelBufferObject>(bytes, mDescriptor.mWidth, mDescriptor.mHeight, GL_STREAM_READ);
  }
  if (mAttachedDepth.isValid()) {
    const GLuint depth = mAttachedDepth.getTextureId();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, target, depth, 0);
    // The same texture serves as stencil only when its format packs both.
    if (mAttachedDepth.getDescriptor().format == GL_DEPTH_STENCIL)
      glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, target, depth, 0);
  }
  glDrawBuffers(GLsizei(mDrawBuffers.size()), reinterpret_cast<const GLenum*>(mDrawBuffers.data()));
  // The status is that of the bound framebuffer, so the check must come before the unbinding.
  const bool complete = Check();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  return complete;
}

std::int32_t FrameBufferObject::ReadBackBytesPerPixel(std::uint32_t internalFormat) {
  switch (internalFormat) {
  case GL_RGBA8:
  case GL_R32UI:
    return 4;
  case GL_RG8:
    return 2;
  case GL_RGB32F:
    return 12;
  case GL_RGBA32F:
  case GL_RGBA32UI:
  case GL_RGBA16:
  case GL_RGBA16F:
    return 16;
  default:
    // Zero marks a format without read back: computeFBO then makes no pixel buffer and
    // beginReadContent returns null.
    return 0;
  }
}

bool FrameBufferObject::Check() {
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  // Any other status is printed by name, or with the general text if the switch does not know it,
  // and makes the build count as failed.
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  const char* name = "GL_FRAMEBUFFER error";
  switch (status) {
  case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: name = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"; break;
  case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
    name = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
    break;
  case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: name = "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"; break;
  case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: name = "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"; break;
  case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: name = "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"; break;
  case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: name = "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"; break;
  case GL_FRAMEBUFFER_UNSUPPORTED_EXT: name = "GL_FRAMEBUFFER_UNSUPPORTED_EXT"; break;
  default: break;
  }
  std::cerr << name << std::endl;
  return false;
}

void FrameBufferObject::releaseTextures() {
  // Released already, or never locked: the attached set is only a hint by
  // now, and its textures may have gone to another target since.
  if (mCaptureState == 0) return;
  if (TextureManager* manager = qzGLRenderer::GetTextureManager()) {
    const std::vector<FBOColorDescriptor>& colors = mDescriptor.getColorDescriptors();
    // Textures with a lock name stay locked past the capture. The index test covers a descriptor
    // that shrank since locking: with three attached and one described, textures 1 and 2 are still
    // released. mAttached itself is kept as the hint for the next lock.
    for (std::size_t i = 0; i < mAttached.size(); ++i)
      if (i >= colors.size() || colors[i].lockName.empty()) manager->releaseTexture(mAttached[i]);
    const FBOColorDescriptor* depth = mDescriptor.getDepthDescriptor();
    if (depth == nullptr || depth->lockName.empty()) manager->releaseTexture(mAttachedDepth);
  }
  mCaptureState = 0;
}

bool FrameBufferObject::bindFBO(bool clear, std::uint32_t clearMask) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (renderer == nullptr || mFramebuffer == 0 || !mComplete) return false;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
  glDrawBuffers(GLsizei(mDrawBuffers.size()), reinterpret_cast<const GLenum*>(mDrawBuffers.data()));
  // Saved before the change, so that unbindFBO can put the viewport back.
  renderer->getGlViewport(mSavedViewport);
  renderer->setGlViewport(0, 0, mDescriptor.mWidth, mDescriptor.mHeight);
  if (clear) {
    glClearColor(mClearColor.R(), mClearColor.G(), mClearColor.B(), mClearColor.A());
    // glClear obeys the write masks and the scissor test, so these must be open for a full clear.
    glClear(clearMask);
  }
  mCaptureState = 2;
  return true;
}

void FrameBufferObject::unbindFBO() {
  // Goes back to framebuffer 0, not to one that was bound before bindFBO, so captures cannot be
  // nested.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer())
    renderer->setGlViewport(mSavedViewport[0], mSavedViewport[1], mSavedViewport[2], mSavedViewport[3]);
  mCaptureState = 1;
}

TextureReference FrameBufferObject::getBoundTexture(std::uint64_t index) const {
  // An index past the end gives an empty reference. After endCapture the last textures are still
  // returned, though they may have been handed on.
  return index < mAttached.size() ? mAttached[std::size_t(index)] : TextureReference();
}

const void* FrameBufferObject::beginReadContent() {
  if (!mPixelBuffer || mAttached.empty() || !mAttached[0].isValid()) return nullptr;
  const TextureDescriptor& descriptor = mAttached[0].getDescriptor();
  // The order matters: the buffer must be bound for GL to write the texture into it, and stay
  // bound to be mapped. The pointer is valid until endReadContent, and mapping may wait for the
  // transfer to finish.
  mPixelBuffer->enable(GL_PIXEL_PACK_BUFFER);
  mPixelBuffer->writeTextureFromGLToPBO(mDescriptor.mTarget, descriptor.format, descriptor.type,
                                        mAttached[0].getTextureId());
  return mPixelBuffer->lock(GL_READ_ONLY);
}

void FrameBufferObject::endReadContent() {
  if (!mPixelBuffer) return;
  mPixelBuffer->unlock();
  mPixelBuffer->disable();
}

} // namespace qz
