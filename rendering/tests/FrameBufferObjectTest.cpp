// Frame buffer objects over the GL renderer's texture pool, on llvmpipe.
#include "RendererTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzPixelBufferObject.h>

#include <memory>

namespace {

qz::FBOColorDescriptor rgba8() { return {qz::TM_DYNAMIC, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; }
// Depth and stencil share one packed texture, which is why one name can sit on both attachment
// points.
qz::FBOColorDescriptor depthStencil() {
  return {qz::TM_DYNAMIC, false, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
}

// The depth descriptor is not optional: without one beginCapture refuses, as a later test shows.
qz::FBODescriptor descriptor(const qz::FBOColorDescriptor& color, int size = 16) {
  qz::FBODescriptor d(size, size, GL_TEXTURE_2D);
  d.editColorDescriptors().push_back(color);
  d.setDepthDescriptor(depthStencil());
  return d;
}

// Asks about the framebuffer bound at the moment, so call it between beginCapture and endCapture.
GLint boundAttachment(GLenum attachment) {
  GLint name = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  return name;
}

using FrameBuffers = qztest::RendererTest;

TEST_F(FrameBuffers, AnRgba8AndDepthStencilTargetIsCompleteAndReadsBackItsClearColour) {
  // The viewport saved and restored is the renderer's, as the engine keeps
  // it in step with GL at the start of every frame.
  mRenderer->forceGlViewport(0, 0, qztest::GLTestContext::kSize, qztest::GLTestContext::kSize);
  // The argument turns on read-back, which the pixel buffer and beginReadContent below depend on.
  qz::FrameBufferObject fbo(true);
  fbo.setDescriptor(descriptor(rgba8()));
  fbo.setBackgroundClearColor(Wm4::ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
  ASSERT_TRUE(fbo.beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
  // State 2 means the target is bound and being captured into; endCapture returns it to 0.
  EXPECT_EQ(fbo.getCaptureState(), 2);
  // The depth-stencil texture sits on both attachments.
  const GLint depth = GLint(fbo.getBoundDepthTexture().getTextureId());
  EXPECT_EQ(boundAttachment(GL_DEPTH_ATTACHMENT), depth);
  EXPECT_EQ(boundAttachment(GL_STENCIL_ATTACHMENT), depth);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The capture sets the viewport to the target's 16 pixels, and endCapture has to put the old one
  // back.
  EXPECT_EQ(viewport[2], 16);
  fbo.endCapture();
  EXPECT_EQ(fbo.getCaptureState(), 0);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], qztest::GLTestContext::kSize);

  ASSERT_NE(fbo.getPBO(), nullptr);
  EXPECT_EQ(fbo.getPBO()->getByteSize(), 16u * 16u * 4u);
  const auto* pixels = static_cast<const unsigned char*>(fbo.beginReadContent());
  ASSERT_NE(pixels, nullptr);
  int wrong = 0;
  for (int i = 0; i < 16 * 16; ++i) {
    const unsigned char* p = pixels + 4 * i;
    // 0.25 * 255 is 63.75 and 0.75 * 255 is 191.25, but 0.5 * 255 is 127.5 and may round either
    // way, so one step of tolerance is allowed. Alpha 1 is exactly 255.
    if (std::abs(p[0] - 64) > 1 || std::abs(p[1] - 128) > 1 || std::abs(p[2] - 191) > 1 || p[3] != 255) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  // Ends the mapping; the pixels pointer must not be used from here on.
  fbo.endReadContent();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FrameBuffers, UnchangedDescriptorsReuseTheirTexturesAndAttachments) {
  qz::FrameBufferObject fbo;
  fbo.setDescriptor(descriptor(rgba8()));
  ASSERT_TRUE(fbo.beginCapture(false, 0));
  // The id is remembered because the second capture has to get the same texture back, with the
  // build count still at 1.
  const std::uint32_t first = fbo.getBoundTexture(0).getTextureId();
  fbo.endCapture();
  ASSERT_TRUE(fbo.beginCapture(false, 0));
  EXPECT_EQ(fbo.getBoundTexture(0).getTextureId(), first);
  EXPECT_EQ(fbo.getBuildCount(), 1u);
  fbo.endCapture();
  // Only one colour attachment exists; an index past it gives an invalid reference instead of
  // failing.
  EXPECT_FALSE(fbo.getBoundTexture(1).isValid());
  // A descriptor that differs only in its target is no change.
  qz::FBODescriptor other = descriptor(rgba8());
  other.mTarget = GL_TEXTURE_RECTANGLE;
  fbo.setDescriptor(other);
  EXPECT_EQ(fbo.getTextureType(), GLenum(GL_TEXTURE_2D));
  // Without read-back there is nothing to map.
  EXPECT_EQ(fbo.beginReadContent(), nullptr);
}

TEST_F(FrameBuffers, ALockedAttachmentStaysLockedAfterTheCapture) {
  qz::FBOColorDescriptor published = rgba8();
  published.lockName = "PUBLISHED";
  qz::FBODescriptor d = descriptor(published);
  // Attachment 0 has a lock name and attachment 1 has none, so one capture shows both outcomes.
  d.editColorDescriptors().push_back(rgba8());
  qz::FrameBufferObject fbo;
  fbo.setDescriptor(d);
  ASSERT_TRUE(fbo.beginCapture(false, 0));
  fbo.endCapture();
  qz::TextureManager& manager = *mRenderer->getTextureManager();
  // Same size and formats as the attachment, so that the lookup by name can match it.
  qz::TextureDescriptor wanted(qz::TM_DYNAMIC, 16, 16, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                               0, 0);
  const qz::TextureReference locked = manager.tryRequestNamedTexture("PUBLISHED", wanted);
  ASSERT_TRUE(locked.isValid());
  EXPECT_EQ(locked.getTextureId(), fbo.getBoundTexture(0).getTextureId());
  // The named texture stays in use after endCapture for later readers, while the unnamed one is
  // free for the pool to hand out again.
  EXPECT_TRUE(locked->mUsed);
  EXPECT_FALSE(fbo.getBoundTexture(1)->mUsed);
}

TEST_F(FrameBuffers, AnIncompleteTargetFailsItsCaptureAndIsNotDrawnInto) {
  // A depth format is no colour attachment.
  qz::FBOColorDescriptor notColour(qz::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
  qz::FrameBufferObject fbo;
  fbo.setDescriptor(descriptor(notColour));
  // Paints the screen red while the target's own clear colour is green: a clear that slipped
  // through to the default framebuffer would show at pixel (3, 3).
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  fbo.setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fbo.beginCapture(true, GL_COLOR_BUFFER_BIT));
  // An exact comparison, so a second message would fail it as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT\n");
  EXPECT_FALSE(fbo.isComplete());
  EXPECT_NE(fbo.getCaptureState(), 2);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // After the refusal the default framebuffer is bound again, not the incomplete one.
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(qztest::GLTestContext::readPixel(3, 3), (std::array<unsigned char, 4>{255, 0, 0, 255}));
  // endCapture may follow a failed beginCapture and brings the state back to 0.
  fbo.endCapture();
  EXPECT_EQ(fbo.getCaptureState(), 0);
  // The same textures again: still refused, reported once.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fbo.beginCapture(true, GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  fbo.endCapture();
}

TEST_F(FrameBuffers, NothingIsLockedWithoutADepthDescriptorOrWithAZeroSize) {
  qz::FrameBufferObject fbo;
  qz::FBODescriptor noDepth(16, 16, GL_TEXTURE_2D);
  noDepth.editColorDescriptors().push_back(rgba8());
  fbo.setDescriptor(noDepth);
  EXPECT_FALSE(fbo.beginCapture(false, 0));
  EXPECT_EQ(fbo.getCaptureState(), 0);
  // A build count of 0 shows that the refusal comes before any attachment is set up.
  EXPECT_EQ(fbo.getBuildCount(), 0u);
  qz::FrameBufferObject zero;
  zero.setDescriptor(descriptor(rgba8(), 0));
  // The zero size is already refused by lockTextures, the step before a capture.
  EXPECT_FALSE(zero.lockTextures());
  EXPECT_EQ(zero.getBuildCount(), 0u);
}

TEST_F(FrameBuffers, AFailedCaptureGivesBackNothingThatAnotherTargetHolds) {
  // A target shrunk to nothing (a minimised window) refuses its capture;
  // the textures it gave back after its last capture may be another
  // target's by now, and its endCapture must not give them back again.
  qz::FrameBufferObject shrunk;
  shrunk.setDescriptor(descriptor(rgba8()));
  // A full capture first, so that shrunk has seen textures which it then returns to the pool.
  ASSERT_TRUE(shrunk.beginCapture(false, 0));
  shrunk.endCapture();
  qz::FrameBufferObject holder;
  holder.setDescriptor(descriptor(rgba8()));
  // Asks for the same formats and size, so the pool may give it the very textures that shrunk just
  // returned. It keeps capturing until the end of the test.
  ASSERT_TRUE(holder.beginCapture(false, 0));
  const std::uint32_t held = holder.getBoundTexture(0).getTextureId();
  const std::uint32_t heldDepth = holder.getBoundDepthTexture().getTextureId();

  shrunk.setDescriptorTextureSize(0, 0);
  EXPECT_FALSE(shrunk.beginCapture(false, 0));
  shrunk.endCapture();
  // Called twice on purpose: a repeated endCapture must not release anything either.
  shrunk.endCapture();

  qz::FrameBufferObject third;
  third.setDescriptor(descriptor(rgba8()));
  // The probe: it wants the same kind of textures while holder still has its own. Had shrunk
  // released them, the pool could hand them out here and the ids would be equal.
  ASSERT_TRUE(third.beginCapture(false, 0));
  EXPECT_NE(third.getBoundTexture(0).getTextureId(), held);
  EXPECT_NE(third.getBoundDepthTexture().getTextureId(), heldDepth);
  EXPECT_TRUE(holder.getBoundTexture(0)->mUsed);
  third.endCapture();
  holder.endCapture();
}

} // namespace
