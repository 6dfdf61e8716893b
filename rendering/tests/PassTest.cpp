// The OpenGL pass bases and the pass rendering context: the frame's state,
// the context a pass receives, and GL errors logged once per new code.

#include "GLTestContext.h"
#include "QzLogCapture.h"

#include <qzRendering/GBufferFormat.h>
#include <qzRendering/qzOpenGLMetaPass.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCubeTexture.h>

#include <GL/gl.h>

#include <gtest/gtest.h>

namespace {

using qz::qzOpenGLPassRenderingContext;

// Gives both pass bases the same thin shell: a fixed name, an empty run, and a way to end a frame
// from a test. As a template it lets each check run on the single pass and the meta pass with
// identical code.
template <class Base> class TestPass : public Base {
public:
  TestPass() : Base("test pass") {}
  void run() override {}
  // The first argument of end stays true, while wait and check come from the caller. The explicit
  // this-> is needed because Base is a template parameter: a bare end(...) would not be looked up
  // in it.
  void endFrame(bool wait, bool check) { this->end(true, wait, check); }
};
using SinglePass = TestPass<qz::qzOpenGLPass>;
using MetaPass = TestPass<qz::qzOpenGLMetaPass>;

TEST(OpenGLPassRenderingContext, StartsAt800By600AndFollowsTheViewport) {
  qzOpenGLPassRenderingContext context;
  EXPECT_EQ(context.getViewportWidth(), 800);
  EXPECT_EQ(context.getViewportHeight(), 600);
  // The inverse size is one over the viewport in each axis: 1 / 800 = 0.00125.
  EXPECT_FLOAT_EQ(context.getViewportSizeInverse()[0], 0.00125f);
  EXPECT_FLOAT_EQ(context.getViewportSizeInverse()[1], 1.0f / 600.0f);
  EXPECT_EQ(context.getContextWidth(), 800);
  EXPECT_EQ(context.getClearColor()[3], 1.0f);
  EXPECT_FLOAT_EQ(context.mGamma, 1.0f);
  EXPECT_TRUE(context.mBackFaceCulling);
  EXPECT_FALSE(context.isViewportLinkedToRenderer());

  context.setViewport(Wm4::Vector2<int>(640, 400), true, Wm4::Vector2<int>(10, 20));
  EXPECT_EQ(context.getViewportOrigin()[1], 20);
  EXPECT_FLOAT_EQ(context.getViewportSizeInverse()[0], 1.0f / 640.0f);
  EXPECT_FLOAT_EQ(context.getViewportSizeInverse()[1], 1.0f / 400.0f);
  EXPECT_TRUE(context.isViewportLinkedToRenderer());
  EXPECT_EQ(context.getContextWidth(), 800) << "the context size is separate";
}

TEST(OpenGLPassRenderingContext, CopiesCountTheCubeTexture) {
  qz::qzPointer<qz::qzCubeTexture> cube = new qz::qzCubeTexture();
  // The count is taken as a baseline, so the checks below rest on differences and not on how many
  // references a new texture starts with.
  const int alone = cube->GetReferences();
  {
    // The inner scope destroys all three contexts before the last check, which then proves that
    // each of them gave its reference back.
    qzOpenGLPassRenderingContext context;
    context.mCubeTexture = cube;
    context.setViewport(Wm4::Vector2<int>(320, 200), false, Wm4::Vector2<int>(0, 0));
    EXPECT_EQ(cube->GetReferences(), alone + 1);
    qzOpenGLPassRenderingContext copy(context);
    EXPECT_EQ(cube->GetReferences(), alone + 2);
    EXPECT_EQ(copy.getViewportWidth(), 320);
    // Assigning through an alias makes this a true self-assignment. An operator that released the
    // old texture without taking it again would show up as a count one too low.
    qzOpenGLPassRenderingContext& same = copy;
    copy = same;
    EXPECT_EQ(cube->GetReferences(), alone + 2) << "self-assignment keeps the count";
    qzOpenGLPassRenderingContext other;
    // This target held no texture before, so the assignment adds one reference: context, copy and
    // other make alone + 3.
    other = copy;
    EXPECT_EQ(cube->GetReferences(), alone + 3);
  }
  EXPECT_EQ(cube->GetReferences(), alone);
}

TEST(OpenGLPass, TakesOnlyAnOpenGLContext) {
  qz::qzPointer<SinglePass> pass = new SinglePass();
  qz::qzPointer<MetaPass> meta = new MetaPass();
  qzOpenGLPassRenderingContext context;
  qz::qzGenericRenderingContext generic;
  pass->setCurrentContext(&context);
  meta->setCurrentContext(&context);
  EXPECT_EQ(pass->getCurrentContext(), &context);
  EXPECT_EQ(meta->getCurrentContext(), &context);
  // The generic context follows a valid one on purpose: the pass has to drop the earlier pointer
  // to null, not merely ignore the new one.
  pass->setCurrentContext(&generic);
  meta->setCurrentContext(&generic);
  EXPECT_EQ(pass->getCurrentContext(), nullptr);
  EXPECT_EQ(meta->getCurrentContext(), nullptr);
}

TEST(OpenGLPass, ANewErrorCodeIsLoggedOnce) {
  QZ_REQUIRE_GL();
  qz::qzPointer<SinglePass> pass = new SinglePass();
  qz::qzPointer<MetaPass> meta = new MetaPass();
  qztest::LogCapture log;
  // An unknown capability makes glEnable record GL_INVALID_ENUM, and a width that is not positive
  // makes glLineWidth record GL_INVALID_VALUE.
  const auto raise = [](GLenum error) {
    if (error == GL_INVALID_ENUM) glEnable(0xFFFF);
    else glLineWidth(-1.0f);
  };
  // Frames with errors A, A, B, A (and one without check, which reads none).
  for (GLenum error : {GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_ENUM}) {
    // The error is raised again for the second pass because glGetError clears the flag it returns,
    // so the first checked frame uses it up.
    raise(error);
    pass->endFrame(true, true);
    raise(error);
    meta->endFrame(true, true);
  }
  pass->endFrame(false, false);
  // Each pass logs three of its four frames: A is new, the repeated A is silent, B is new, and A
  // counts as new again after B. Two passes make six lines.
  ASSERT_EQ(log.lines().size(), 6u);
  EXPECT_EQ(log.lines()[0].message, "GL Error in pass " + pass->getTypeName() + ": 1280(0x500) -> invalid enumerant");
  EXPECT_EQ(log.lines()[0].qualifier, "gl");
  EXPECT_EQ(log.lines()[0].type, qz::DEBUG);
  EXPECT_EQ(log.lines()[2].message, "GL Error in pass " + pass->getTypeName() + ": 1281(0x501) -> invalid value");
  EXPECT_EQ(pass->getLastGlError(), unsigned(GL_INVALID_ENUM));
  EXPECT_EQ(meta->getLastGlError(), unsigned(GL_INVALID_ENUM));
  EXPECT_NE(pass->getTypeName(), meta->getTypeName());
}

TEST(GBufferFormat, DefaultsDescribeA16BitFloatRgbaBufferWithDepthAndStencil) {
  qz::GBufferFormat format;
  EXPECT_EQ(format.mTarget, unsigned(GL_TEXTURE_2D));
  EXPECT_EQ(format.mDepthFormat, 0x88F0u);  // GL_DEPTH24_STENCIL8
  EXPECT_EQ(format.mColorPrecision, 0u);
  EXPECT_EQ(format.mColorChannelCount, 4u);
  EXPECT_TRUE(format.mColorTargets.empty());
}

} // namespace
