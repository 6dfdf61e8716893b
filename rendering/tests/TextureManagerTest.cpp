// The render-texture pool on the real context: reuse order, named locks and
// their takeover, static textures, the per-frame release, context levels and
// what the GL textures look like.

#include "RendererTestSupport.h"

#include <qzSceneGraph/qzRendererInterface.h>

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLMemoryObserver.h>

namespace {

using qz::TextureDescriptor;
using qz::TextureReference;

// Calls with the same arguments give equal descriptors, which is what makes their textures
// interchangeable in the pool. The parameters are the fields that the tests vary.
TextureDescriptor screen(bool followsContext = true, std::uint32_t mips = 0, int width = 32) {
  return TextureDescriptor(qz::TM_DYNAMIC, width, 16, followsContext, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                           GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, mips);
}

class TextureManagerTest : public qztest::RendererTest {
protected:
  qz::TextureManager& manager() { return *mRenderer->getTextureManager(); }
};

TEST(TextureDescriptorOrder, FieldsCompareInOrderSignedThenUnsignedWithTheFlagLast) {
  TextureDescriptor a = screen(false), b = screen(true);
  EXPECT_TRUE(a < b) << "false orders before true";
  EXPECT_NE(a, b);
  TextureDescriptor narrow = screen(false, 0, -1), zero = screen(false, 0, 0);
  // Compared as unsigned, -1 would be the largest width and the order would be reversed.
  EXPECT_TRUE(narrow < zero) << "widths are signed";
  TextureDescriptor low = screen(), high = screen();
  low.target = 0;
  // Read as signed, this value would be -1 and sort before 0.
  high.target = 0xFFFFFFFFu;
  EXPECT_TRUE(low < high) << "targets are unsigned";
  TextureDescriptor statics = screen();
  statics.mode = qz::TM_STATIC;
  // The dynamic descriptor has the larger width and mip level and still comes first, so these
  // fields are not reached once the modes differ.
  EXPECT_TRUE(screen(true, 5, 900) < statics) << "the mode comes first";
}

TEST_F(TextureManagerTest, ReuseFollowsCreationOrderAndReferencesDieWithTheirTexture) {
  const TextureDescriptor d = screen();
  TextureReference first = manager().requestTexture(d);
  TextureReference second = manager().requestTexture(d);
  ASSERT_TRUE(first.isValid() && second.isValid());
  EXPECT_NE(first.getTextureId(), second.getTextureId());
  EXPECT_TRUE(glIsTexture(first.getTextureId()));
  // Released in reverse order of creation, so that handing out the first one again cannot be
  // explained by the order of release.
  manager().releaseTexture(second);
  manager().releaseTexture(first);
  EXPECT_EQ(manager().requestTexture(d).getTextureId(), first.getTextureId()) << "the one made first";
  EXPECT_EQ(manager().requestTexture(d).getTextureId(), second.getTextureId());
  // The two textures are in use again through the requests just above, although those references
  // were dropped at once: being busy is a state of the texture and ends with a release, not with a
  // reference.
  TextureReference third = manager().requestTexture(d);
  EXPECT_EQ(manager().getTextureCount(), 3u) << "both busy: a new one";

  // A hint is taken back as it is, even when an equal free texture came first.
  manager().releaseAllDynamicTextures();
  // The third texture was made last, so the plain pool order would have given the first. Once it
  // is busy, the same hint falls back to that order.
  EXPECT_EQ(manager().requestTextureHint(third, d), third);
  EXPECT_EQ(manager().requestTextureHint(third, d), first) << "a busy hint is not handed out twice";

  TextureReference copy = first;
  // The GL name is saved now because the reference no longer leads to the texture after the
  // clearing.
  const std::uint32_t name = first.getTextureId();
  manager().clearTexturesOnConfChange();
  EXPECT_FALSE(first.isValid());
  EXPECT_FALSE(copy.isValid());
  EXPECT_FALSE(third.isValid());
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(manager().getTextureCount(), 0u);
  EXPECT_EQ(mRenderer->getGLMemoryObserver()->getTextureCount(), 0u) << "deleted through the renderer";
}

TEST_F(TextureManagerTest, NamedLocksStaticTexturesAndThePerFrameRelease) {
  const TextureDescriptor d = screen();
  TextureReference a = manager().requestTexture(d);
  TextureReference b = manager().requestTexture(d);
  manager().lockTextureWithName(a, "OUT_TEXTURE");
  // Locking an invalid reference is ignored: the name stays with the texture that holds it.
  manager().lockTextureWithName(TextureReference(), "OUT_TEXTURE");
  EXPECT_EQ(manager().tryRequestNamedTexture("OUT_TEXTURE", d), a);

  // B takes the name over: A goes back to the pool, unnamed.
  manager().lockTextureWithName(b, "OUT_TEXTURE");
  EXPECT_TRUE(a->mName.empty());
  EXPECT_FALSE(a->mUsed);
  {
    qztest::LogCapture log;
    EXPECT_EQ(manager().requestNamedTexture("OUT_TEXTURE", d), b);
    EXPECT_TRUE(log.lines().empty());
    // The descriptor differs in one flag only, and that is enough for the named texture not to
    // match.
    EXPECT_FALSE(manager().tryRequestNamedTexture("OUT_TEXTURE", screen(false)).isValid());
    EXPECT_TRUE(log.lines().empty()) << "the try form never logs";
  }

  struct Case {
    const char* name;
    TextureDescriptor descriptor;
    const char* logged;
  };
  // The takeover above freed this texture, so it can be locked again under another name for the
  // mismatch case.
  manager().lockTextureWithName(a, "DEPTH_COPY");
  const Case cases[] = {
      {"NOWHERE", d, "No registered texture named NOWHERE"},
      {"DEPTH_COPY", screen(false), "Texture named \"DEPTH_COPY\" was not matching the expected description"},
  };
  for (const Case& c : cases) {
    qztest::LogCapture log;
    // Unlike the try form, this one reports the miss and still hands out a usable texture from the
    // pool, so a caller can go on drawing.
    TextureReference fallback = manager().requestNamedTexture(c.name, c.descriptor);
    EXPECT_TRUE(fallback.isValid()) << c.name;
    EXPECT_TRUE(log.has(qz::CRITICAL, "", c.logged)) << c.name;
    EXPECT_TRUE(fallback->mName.empty()) << "a fallback is not locked";
  }

  // Static textures survive the per-frame release and refuse to be released.
  TextureReference kept = manager().requestTexture(d);
  manager().makeStatic(kept);
  {
    qztest::LogCapture log;
    manager().releaseTexture(kept);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Attempt to release static texture"));
  }
  manager().releaseAllDynamicTextures();
  EXPECT_TRUE(kept->mUsed);
  // The lock under a name does not protect a texture from the per-frame release; only being static
  // does.
  EXPECT_FALSE(b->mUsed);
  EXPECT_TRUE(b->mName.empty()) << "released locks lose their names";
  {
    qztest::LogCapture log;
    // The name was lost in the release, so the same request that succeeded quietly above now takes
    // the fallback path.
    TextureReference again = manager().requestNamedTexture("OUT_TEXTURE", d);
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "No registered texture named OUT_TEXTURE"));
  }
  // Must come before the release, which is refused for a static texture as shown above.
  manager().makeDynamic(kept);
  manager().releaseTexture(kept);
  EXPECT_FALSE(kept->mUsed);
}

TEST_F(TextureManagerTest, ContextLevelsKeepOuterContextTexturesOnResize) {
  manager().popContext();
  EXPECT_EQ(manager().getContextLevel(), 0) << "never below 0";
  // Made at level 0, while the inner one below is made at level 1. The level at creation decides
  // which resize drops a texture.
  TextureReference outer = manager().requestTexture(screen(true));
  TextureReference fixed = manager().requestTexture(screen(false));
  manager().pushContext();
  TextureReference inner = manager().requestTexture(screen(true));
  manager().lockTextureWithName(inner, "TILE");
  // At level 1 this drops the inner texture together with its name, and leaves the outer one for
  // the resize at its own level.
  manager().clearTexturesOnContextResize();
  EXPECT_FALSE(inner.isValid());
  EXPECT_FALSE(manager().tryRequestNamedTexture("TILE", screen(true)).isValid());
  EXPECT_TRUE(outer.isValid()) << "made before the push";
  manager().popContext();
  // Back at level 0 the outer texture goes too. The remaining one does not follow the context's
  // size, which leaves a count of 1.
  manager().clearTexturesOnContextResize();
  EXPECT_FALSE(outer.isValid());
  EXPECT_TRUE(fixed.isValid()) << "fixed-size textures stay";
  EXPECT_EQ(manager().getTextureCount(), 1u);
}

TEST_F(TextureManagerTest, TexturesAreAllocatedWithTheirLevelsFiltersAndWraps) {
  GLint bound = 0;
  GLuint before = 0;
  // A real texture is bound beforehand, because with binding 0 a manager that merely unbinds would
  // look the same as one that restores.
  glGenTextures(1, &before);
  glBindTexture(GL_TEXTURE_2D, before);
  TextureReference texture = manager().requestTexture(screen(true, 2, 100));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), before) << "the binding is put back";
  glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
  // A maximum level of 2 means three levels, 0 to 2, each half the size of the one before.
  const int expected[3][2] = {{100, 16}, {50, 8}, {25, 4}};
  for (int level = 0; level < 3; ++level) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, expected[level][0]) << level;
    EXPECT_EQ(height, expected[level][1]) << level;
  }
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &value);
  EXPECT_EQ(value, 2);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &before);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureManagerTest, AMaxMipLevelBeyondTheSizeAllocatesTheRealLevelsOnly) {
  // 100 x 16: levels 0 to 6, the last one 1 texel wide.
  for (const std::uint32_t mips : {7u, 40u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(mips);
    TextureReference texture = manager().requestTexture(screen(true, mips, 100));
    ASSERT_TRUE(texture.isValid());
    // A descriptor cut down to the real levels would no longer equal the one asked for, and the
    // next request would miss this texture.
    EXPECT_EQ(texture.getDescriptor().maxMipLevel, mips) << "the descriptor stays as asked, for reuse";
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    // Querying a level that was never allocated gives a width of 0 and no GL error, so it can
    // serve as the check.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 7, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0) << "no level past the last real one";
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &value);
    EXPECT_EQ(value, 6);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

} // namespace

namespace {

TEST(GLRendererLifetime, ARendererDestroyedUnfinalisedDeletesItsTexturesFirst) {
  QZ_REQUIRE_GL();
  // Declared outside the block so that the name can still be checked after the renderer's
  // destructor has run at the closing brace.
  GLuint name = 0;
  {
    qz::qzGLRenderer renderer;
    qz::qzRendererInterface::SetHardwareRenderer(&renderer);
    name = renderer.getTextureManager()->requestTexture(screen()).getTextureId();
    ASSERT_TRUE(glIsTexture(name));
  }
  // The global pointer must not go on naming a renderer that lived on the stack of the block
  // above.
  qz::qzRendererInterface::SetHardwareRenderer(nullptr);
  EXPECT_FALSE(glIsTexture(name)) << "deleted while the memory observer still lived";
}

} // namespace
