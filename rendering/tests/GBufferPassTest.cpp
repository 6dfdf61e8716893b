// The G-buffer pass and the finishing pass in a real pipeline on llvmpipe:
// the attachments a format gives, when they are rebuilt and cleared, what
// later passes read of them, and the final image shown on the screen.
#include "PostEffectTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLPassCreateGBuffer.h>
#include <qzRendering/qzOpenGLPassFinishRendering.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = qztest::GLTestContext::kSize;

/// A later pass of the test pipeline: reads the G-buffer's outputs and
/// records, per frame, whether the descriptor was updated and its size; then
/// runs the test's own drawing.
class ReaderPass : public qz::qzOpenGLPass {
public:
  ReaderPass() : qz::qzOpenGLPass("reader") {}
  void run() override {
    // ASSERT only leaves run(), which is enough to keep the lines below from following a null
    // pointer.
    ASSERT_NE(mDescriptor, nullptr);
    ASSERT_NE(mUpdated, nullptr);
    // Copies the flag's value for this frame; the pointer stays the same from frame to frame while
    // the G-buffer pass changes what it points to.
    mUpdates.push_back(*mUpdated);
    mWidths.push_back(mDescriptor->mWidth);
    // Runs after the G-buffer pass in the same frame, so a test's drawing sees the attachments as
    // that pass left them.
    if (mDraw) mDraw(*mCurrentContext);
  }
  // Fetches the two addresses when the pipeline is compiled; run() then reads through them. The
  // values come back as void pointers, so the casts below rely on the type names asked for here.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    void* descriptor = nullptr;
    void* updated = nullptr;
    EXPECT_TRUE(qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*",
                                                                &descriptor, context, false));
    EXPECT_TRUE(qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptorUpdate", "bool*", &updated,
                                                                context, false));
    mDescriptor = static_cast<qz::FBODescriptor*>(descriptor);
    mUpdated = static_cast<bool*>(updated);
  }

  // Both point at variables published by the G-buffer pass and are not owned here.
  qz::FBODescriptor* mDescriptor = nullptr;
  bool* mUpdated = nullptr;
  // One entry per frame, appended to mWidths as well. A test that looks at a single stretch of
  // frames clears the list first.
  std::vector<bool> mUpdates;
  std::vector<int> mWidths;
  std::function<void(qz::qzOpenGLPassRenderingContext&)> mDraw;
};

// The context's set-up also puts the renderer's viewport in step with GL, as
// the engine does at the start of every frame: the frame buffer object
// restores it.
class GBufferPass : public qztest::PostEffectTest {
protected:
  void SetUp() override {
    qztest::PostEffectTest::SetUp();
    // A fatal failure in the base SetUp does not stop this function by itself.
    if (HasFatalFailure()) return;
    // Made here but only handed to a pipeline in build(), so a test can set formats and drawing
    // before the first frame.
    mGBuffer = new qz::qzOpenGLPassCreateGBuffer("gbuffer");
    mReader = new ReaderPass();
  }
  void TearDown() override {
    // Destroys the passes with their pipeline before the base fixture is torn down.
    mPipeline.reset();
    qztest::PostEffectTest::TearDown();
  }
  /// The G-buffer pass, the reader, then the passes given.
  void build(const std::vector<qz::qzGenericPass*>& after = {}) {
    // Passes run in the order they are pushed: the reader needs the G-buffer's outputs, and passes
    // in the list come after both.
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    configuration.pushPass(mGBuffer);
    configuration.pushPass(mReader);
    for (qz::qzGenericPass* pass : after) configuration.pushPass(pass);
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
  }
  void frame() {
    mPipeline->draw(&mContext, true);
    // Closes the frame by returning the dynamic textures, so the next frame's requests start
    // afresh.
    mRenderer->getTextureManager()->releaseAllDynamicTextures();
  }
  // Three colour targets with one shared channel count and precision. As the cases below show,
  // precision 0 gives 16-bit and 1 gives 32-bit floats: (3, 1) becomes GL_RGB32F. The string in
  // each pair is the name under which that attachment is published.
  static qz::GBufferFormat threeTargets(unsigned channels, unsigned precision) {
    qz::GBufferFormat format;
    format.mColorChannelCount = channels;
    format.mColorPrecision = precision;
    format.mColorTargets = {{0, "GB_POSITION"}, {0, "GB_NORMAL"}, {0, "GB_COLOR"}};
    format.mDepthVariableName = "GB_DEPTH";
    return format;
  }
  /// Texel (0, 0) of the G-buffer's first colour attachment.
  float firstTexel() const {
    const qz::TextureReference texture = mGBuffer->getFBO()->getBoundTexture(0);
    EXPECT_TRUE(texture.isValid());
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value. -1
    // matches neither the 0 nor the 1 that the tests expect.
    if (!texture.isValid()) return -1.0f;
    // glGetTexImage writes the whole level, not one texel, so the buffer has to hold kSize * kSize
    // texels of four floats.
    std::vector<float> texels(std::size_t(kSize) * kSize * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels[0];
  }

  // Owned by the pipeline once built (a pass must not outlive it).
  qz::qzOpenGLPassCreateGBuffer* mGBuffer = nullptr;
  ReaderPass* mReader = nullptr;
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
};

TEST_F(GBufferPass, FormatsGiveTheirAttachments) {
  struct Case {
    const char* what;
    qz::GBufferFormat format;
    GLenum depthFormat;
    std::vector<GLenum> colorFormats;
  };
  // Differs from the other cases in its depth format, to show that depth is chosen independently
  // of the colour targets.
  qz::GBufferFormat depth16 = threeTargets(2, 0);
  depth16.mDepthFormat = GL_DEPTH_COMPONENT16;
  const std::vector<Case> cases = {
      {"default", qz::GBufferFormat(), GL_DEPTH24_STENCIL8, {}},
      {"3 channels, 32-bit", threeTargets(3, 1), GL_DEPTH24_STENCIL8, {GL_RGB32F, GL_RGB32F, GL_RGB32F}},
      {"4 channels, 16-bit", threeTargets(4, 0), GL_DEPTH24_STENCIL8, {GL_RGBA16F, GL_RGBA16F, GL_RGBA16F}},
      {"2 channels, depth 16", depth16, GL_DEPTH_COMPONENT16, {GL_RG16F, GL_RG16F, GL_RG16F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases.front()) {  // the previous pipeline took the fixture's passes with it
      mGBuffer = new qz::qzOpenGLPassCreateGBuffer("gbuffer");
      mReader = new ReaderPass();
    }
    mGBuffer->setFormat(c.format);
    build();
    frame();
    const qz::FBODescriptor& descriptor = mGBuffer->getFBO()->getDescriptor();
    ASSERT_NE(descriptor.getDepthDescriptor(), nullptr);
    EXPECT_EQ(descriptor.getDepthDescriptor()->internalFormat, c.depthFormat);
    EXPECT_EQ(descriptor.getDepthDescriptor()->lockName, c.format.mDepthVariableName);
    // Stops the test on a wrong count, because the loop below indexes by the expected size.
    ASSERT_EQ(descriptor.getColorDescriptors().size(), c.colorFormats.size());
    for (std::size_t i = 0; i < c.colorFormats.size(); ++i) {
      const qz::FBOColorDescriptor& color = descriptor.getColorDescriptors()[i];
      EXPECT_EQ(color.internalFormat, c.colorFormats[i]);
      // The pixel type is GL_FLOAT for the 16-bit formats too.
      EXPECT_EQ(color.pixelType, unsigned(GL_FLOAT));
      EXPECT_EQ(color.lockName, c.format.mColorTargets[i].second) << "attachment i is colour target i";
      EXPECT_TRUE(color.followsContextSize);
    }
    // Each case has a new reader and draws one frame, so the list holds just that frame's flag.
    EXPECT_EQ(mReader->mUpdates, std::vector<bool>{true});
    EXPECT_EQ(descriptor.mWidth, kSize);
    // This deletes the G-buffer pass and with it the descriptor referred to above, so it has to
    // come after the last check.
    mPipeline.reset();
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GBufferPass, UnsupportedFormatsKeepThePreviousAttachmentsAndAreNotRetried) {
  // A supported format first, so that there are attachments to keep: three of GL_RGB32F.
  mGBuffer->setFormat(threeTargets(3, 1));
  build();
  frame();
  for (const char* what : {"depth 32F", "5 channels", "precision 2"}) {
    SCOPED_TRACE(what);
    // Starts from a supported format and spoils one field, so the refusal can only come from that
    // field. It differs from the first format in its channels and precision, so accepting it would
    // show in the checks below.
    qz::GBufferFormat refused = threeTargets(4, 0);
    if (std::string(what) == "depth 32F") refused.mDepthFormat = GL_DEPTH_COMPONENT32F;
    if (std::string(what) == "5 channels") refused.mColorChannelCount = 5;
    if (std::string(what) == "precision 2") refused.mColorPrecision = 2;
    mGBuffer->setFormat(refused);
    // Drops the entries of earlier frames, leaving the two frames drawn with this format.
    mReader->mUpdates.clear();
    frame();
    frame();
    const qz::FBODescriptor& descriptor = mGBuffer->getFBO()->getDescriptor();
    ASSERT_EQ(descriptor.getColorDescriptors().size(), 3u);
    EXPECT_EQ(descriptor.getColorDescriptors()[0].internalFormat, unsigned(GL_RGB32F));
    EXPECT_EQ(descriptor.getDepthDescriptor()->internalFormat, unsigned(GL_DEPTH24_STENCIL8));
    // The first frame after setFormat raises the flag even though the attachments stay as they
    // were.
    EXPECT_EQ(mReader->mUpdates, (std::vector<bool>{true, false})) << "announced once, never retried";
  }
}

TEST_F(GBufferPass, TwoFormatsBeforeOneFrameApplyTheSecondOnceAndResizesOnlyResize) {
  // Replaced before any frame has run, so it must leave no trace: the attachments become
  // GL_RGBA32F and only one update is announced.
  mGBuffer->setFormat(threeTargets(2, 0));
  mGBuffer->setFormat(threeTargets(4, 1));
  build();
  frame();
  frame();
  EXPECT_EQ(mGBuffer->getFBO()->getDescriptor().getColorDescriptors()[0].internalFormat, unsigned(GL_RGBA32F));
  EXPECT_EQ(mGBuffer->getFormat().mColorChannelCount, 4u);
  // Width and height shrink by different factors, so mixing them up would show.
  mContext.setViewport(Wm4::Vector2<int>(kSize / 2, kSize / 4), true, Wm4::Vector2<int>(0, 0));
  frame();
  // A resize does not raise the update flag. A pass reading the descriptor therefore has to look
  // at its size each frame, as the reader does.
  EXPECT_EQ(mReader->mUpdates, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(mReader->mWidths, (std::vector<int>{kSize, kSize, kSize / 2}));
  EXPECT_EQ(mGBuffer->getFBO()->getDescriptor().mHeight, kSize / 4);
  EXPECT_EQ(mGBuffer->getFBO()->getBoundTexture(0).getDescriptor().width, kSize / 2)
      << "the attachments follow the viewport";
}

TEST_F(GBufferPass, WithClearingOffOnlyTheFirstFrameAfterANewFormatClears) {
  // The reader writes 1 into the first attachment after the G-buffer pass;
  // what a frame's G-buffer pass saw of the previous frame's 1 tells whether
  // it cleared.
  std::vector<float> seen;
  mReader->mDraw = [&](qz::qzOpenGLPassRenderingContext&) {
    // Reads before writing; the other way round it would see its own 1 in every frame.
    seen.push_back(firstTexel());
    const qz::TextureReference texture = mGBuffer->getFBO()->getBoundTexture(0);
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Writes straight to the texture by its id, without binding a framebuffer.
    glClearTexImage(texture.getTextureId(), 0, GL_RGBA, GL_FLOAT, one);
  };
  mGBuffer->setFormat(threeTargets(4, 1));
  build();
  for (int i = 0; i < 3; ++i) frame();
  // Going from 32-bit to 16-bit floats is a real change of format, so the attachments are set up
  // again.
  mGBuffer->setFormat(threeTargets(4, 0));
  for (int i = 0; i < 2; ++i) frame();
  // Frame 1 clears the new attachments and reads 0; frames 2 and 3 find the 1 written before. The
  // new format brings one more clear and then a 1 again. Clearing is off without a call, since the
  // test has not touched setClear yet.
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f, 1.0f}));
  mGBuffer->setClear(true);
  seen.clear();
  for (int i = 0; i < 2; ++i) frame();
  // With clearing on, the 1 left by the frame before is gone each time.
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.0f}));
}

/// Writes a flat colour into "OUT_TEXTURE" for the finishing pass to show.
class FinalImagePass : public qz::qzOpenGLPass {
public:
  FinalImagePass() : qz::qzOpenGLPass("final image") {}
  void run() override {
    qz::TextureManager* textures = mCurrentContext->mTextureManager;
    // Sized from the current viewport, so the image covers what the finishing pass shows.
    const qz::TextureDescriptor descriptor(qz::TM_DYNAMIC, mCurrentContext->getViewportWidth(),
                                           mCurrentContext->getViewportHeight(), true, GL_TEXTURE_2D, GL_RGBA8,
                                           GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
    qz::TextureReference image = textures->requestTexture(descriptor);
    // Whole byte values (0.2, 0.4 and 0.8 of 255), which GL_RGBA8 stores exactly. All three
    // differ, so swapped channels would be noticed.
    const unsigned char colour[4] = {51, 102, 204, 255};
    glClearTexImage(image.getTextureId(), 0, GL_RGBA, GL_UNSIGNED_BYTE, colour);
    // Publishing under this name is what lets the finishing pass find the image, so it comes after
    // the colour is written.
    textures->lockTextureWithName(image, "OUT_TEXTURE");
  }
};

TEST_F(GBufferPass, TheFinishingPassShowsTheFinalImageOnTheScreen) {
  mGBuffer->setFormat(threeTargets(4, 0));
  // The image has to be published before the finishing pass looks for it, hence this order.
  build({new FinalImagePass(), new qz::qzOpenGLPassFinishRendering("finish")});
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // Black on the screen beforehand: if the finishing pass drew nothing, all pixels would count as
  // wrong.
  glClear(GL_COLOR_BUFFER_BIT);
  frame();
  std::vector<unsigned char> pixels(std::size_t(kSize) * kSize * 4);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int wrong = 0;
  // The bytes are promoted to int before subtracting, so a value that is too low gives a negative
  // difference and not a wrapped one. Alpha is not compared.
  for (std::size_t i = 0; i < pixels.size(); i += 4)
    if (std::abs(pixels[i] - 51) > 1 || std::abs(pixels[i + 1] - 102) > 1 || std::abs(pixels[i + 2] - 204) > 1) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
