// The OpenGL probe, the error drain and the library's life cycle, on the
// real context of the test run (Mesa's llvmpipe under Xvfb).

#include "GLTestContext.h"
#include "QzLogCapture.h"

#include "core/qzGLErrorsPrivate.h"

#include <qzRendering/qzGLConfiguration.h>
#include <qzRendering/qzGLErrors.h>
#include <qzRendering/qzGLMemoryObserver.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMetadata.h>

#include <qzSystem/qzVariantListImpl.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <deque>

namespace {

using qz::qzGLConfiguration;
using tMap = qz::qzVariant::qzVariantMapImpl;

// The numbers are read whole from the start of the text, so "4.60 NVIDIA" gives minor 60 and not
// 6. Leading blanks are skipped, a text that begins with a letter gives 0 and 0, and one without a
// dot, such as "2", gives its number for both parts.
TEST(GLConfiguration, VersionTextsSplitIntoMajorAndMinor) {
  struct Case {
    const char* text;
    int major, minor;
  };
  const Case cases[] = {{"4.6.0 NVIDIA 531.61", 4, 6}, {"4.60 NVIDIA", 4, 60}, {"3.3", 3, 3}, {"2", 2, 2},
                        {"", 0, 0}, {"   4.1 Mesa", 4, 1}, {"OpenGL ES 3.2", 0, 0}, {"4.5 (Compatibility Profile)", 4, 5}};
  for (const Case& c : cases) {
    // No case expects -1, so an output the splitter leaves unwritten fails even where the expected
    // answer is 0.
    std::int32_t major = -1, minor = -1;
    qzGLConfiguration::SplitGLVersionString(c.text, major, minor);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
  // A default-made configuration has not read a context, which is why this test can run without
  // the GL requirement of the next one.
  const qzGLConfiguration cleared;
  EXPECT_EQ(cleared.getVendor(), "Unknown");
  EXPECT_EQ(cleared.getGLVersion(), "Unknown");
  EXPECT_TRUE(cleared.getExtensions().empty());
}

TEST(GLConfiguration, ReadsTheContextIntoTheHardwareReport) {
  QZ_REQUIRE_GL();
  qzGLConfiguration configuration;
  ASSERT_TRUE(configuration.initializeGLConfiguration());
  // These two values are tied to the Mesa context of the test run and change with it; the shading
  // version has only a lower bound.
  EXPECT_EQ(configuration.getGLMajor(), 4);
  EXPECT_EQ(configuration.getGLMinor(), 5);
  EXPECT_GE(configuration.getShadingMajor(), 4);
  const auto& extensions = configuration.getExtensions();
  // The list must hold a name before front() is taken below, so an empty one ends the test here.
  ASSERT_FALSE(extensions.empty());
  for (const std::string& name : extensions) {
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of(" \t\n"), std::string::npos) << name;
  }
  const std::string& first = extensions.front();
  EXPECT_TRUE(configuration.isSupportedExtension(first));
  // With its last letter cut off, the name would still be found by a plain substring search over
  // the joined extension text.
  EXPECT_FALSE(configuration.isSupportedExtension(first.substr(0, first.size() - 1))) << "whole names only";
  std::string lower = first;
  // The cast matters because std::tolower is undefined for a negative char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(configuration.isSupportedExtension(lower)) << "case-sensitive";
  EXPECT_FALSE(configuration.isSupportedExtension("GL_EXT_geometry_shader4")) << "Mesa has only core geometry";

  tMap report;
  // The entry starts as a string, so the first call has to replace it with a list, while the
  // second call finds a list and adds to it.
  report["extensions"] = qz::qzVariant("not a list");
  configuration.toVariantMap(report);
  configuration.toVariantMap(report);
  // rfind with position 0 tests for a prefix, which leaves the driver's own text after it free to
  // vary.
  EXPECT_EQ(report["version"].getString().rfind("4.5 (Compatibility Profile)", 0), 0u) << report["version"].getString();
  EXPECT_EQ(report["gpu"].getString(), configuration.getVendor() + " " + configuration.getRenderer());
  EXPECT_EQ(report["glsl"].getString(), configuration.getShadingVersion());
  ASSERT_EQ(report["extensions"].getType(), qz::qzVariant::LIST);
  const auto& listed = report["extensions"].getList();
  ASSERT_EQ(listed.size(), 2 * extensions.size()) << "a second call appends the names again";
  // With n extensions the second run starts at index n, so that entry has to be the first name
  // again.
  EXPECT_EQ(listed[extensions.size()].getString(), first);
}

TEST(GLErrors, EveryQueuedErrorIsOneLineAndTheQueueEndsEmpty) {
  QZ_REQUIRE_GL();
  qztest::LogCapture log;
  glEnable(0xFFFF);
  // The result is false when at least one error was drained and true when there was none.
  EXPECT_FALSE(qzGL::CheckForErrors("ShaderFile.cpp", 12));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "GL Error in fileShaderFile.cpp at 12: GL_INVALID_ENUM");
  EXPECT_EQ(log.lines()[0].type, qz::DEBUG);
  EXPECT_EQ(log.lines()[0].qualifier, "gl");
  // glGetError clears the flag it returns, so no error here means the check above has already
  // taken it.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(qzGL::CheckForErrors("ShaderFile.cpp", 13));
  EXPECT_EQ(log.lines().size(), 1u);
  glEnable(0xFFFF);
  qzGL::ClearErrors();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Mesa keeps one error flag, so several errors queue only in a scripted
  // source; every code gets its name.
  static std::deque<unsigned> queue;
  // The queue is static because the lambda below captures nothing. The closing GL_NO_ERROR ends
  // the drain; without it front() would be called on an empty deque.
  queue = {GL_INVALID_VALUE, GL_INVALID_OPERATION, GL_OUT_OF_MEMORY, GL_INVALID_FRAMEBUFFER_OPERATION, 0x1234,
           GL_NO_ERROR};
  log.clear();
  EXPECT_FALSE(qzGL::impl::CheckForErrors("f", 7, [] {
    const unsigned error = queue.front();
    queue.pop_front();
    return error;
  }));
  // The names stand in queue order, and a code outside the known set, here 0x1234, is still logged
  // as a line of its own.
  const char* names[] = {"GL_INVALID_VALUE", "GL_INVALID_OPERATION", "GL_OUT_OF_MEMORY",
                         "GL_INVALID_FRAMEBUFFER_OPERATION", "UNKNOWN ERROR"};
  ASSERT_EQ(log.lines().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(log.lines()[std::size_t(i)].message, std::string("GL Error in filef at 7: ") + names[i]);
  // Five errors and the terminator make six reads, so an empty queue shows that the drain stopped
  // exactly at GL_NO_ERROR.
  EXPECT_TRUE(queue.empty());
}

TEST(GLMemoryObserver, OneRecordPerNameAndBytesPerPixel) {
  qz::qzGLMemoryObserver observer;
  // The sizes reported for the one name are 64 x 32, 32 x 16 and 16 x 8, and each report
  // overwrites the one before instead of adding a record.
  for (int level = 0; level < 3; ++level)
    observer.onTextureCreated(7, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 64 >> level, 32 >> level);
  ASSERT_NE(observer.getTextureRecord(7), nullptr);
  EXPECT_EQ(observer.getTextureRecord(7)->mWidth, 16) << "the last report holds";
  EXPECT_EQ(observer.getTextureRecord(7)->mHeight, 8);
  std::uint32_t target = 1, internal = 2, format = 3, type = 4;
  observer.getTextureDescription(7, target, internal, format, type);
  EXPECT_EQ(target, std::uint32_t(GL_TEXTURE_2D));
  EXPECT_EQ(internal, std::uint32_t(GL_RGBA8));
  // Deleting a name that was never reported is ignored, so the count stays at 1.
  observer.onTextureDeleted(99);
  EXPECT_EQ(observer.getTextureCount(), 1u);
  observer.onTextureDeleted(7);
  // Four outputs preset to 5 add up to 20, a sum that changes if the lookup clears them.
  target = internal = format = type = 5;
  observer.getTextureDescription(7, target, internal, format, type);
  EXPECT_EQ(target + internal + format + type, 20u) << "an unknown name leaves the outputs alone";

  // The sizes are channels times bytes per channel, such as 3 x 2 = 6 for GL_RGB16F. A format the
  // function does not know gives 0, as the last two entries show.
  const std::pair<unsigned, unsigned> sizes[] = {
      {GL_RGB, 3},   {GL_DEPTH_COMPONENT24, 3}, {GL_RGBA8, 4},  {GL_RG16F, 4},   {GL_DEPTH24_STENCIL8, 4},
      {GL_RGB16F, 6}, {GL_RG32F, 8},            {GL_RGBA16F, 8}, {GL_RGB32F, 12}, {GL_RGBA32F, 16},
      {GL_R8, 0},    {GL_RGBA, 0}};
  for (const auto& [format, bytes] : sizes) EXPECT_EQ(qz::qzGLMemoryObserver::getBytesPerPixel(format), bytes) << format;
}

TEST(RenderingLibrary, InitialisationsNest) {
  // The test environment initialised the library once.
  ASSERT_NE(qz::qzRttiInterface::GetFactory("qzCore.qzShaderMetadata"), nullptr);
  // The calls are counted: the environment's one rises to 2 here, falls to 1 and then to 0, and
  // the factory disappears only at 0.
  qz::initializeQzRendering();
  qz::terminateQzRendering();
  EXPECT_NE(qz::qzRttiInterface::GetFactory("qzCore.qzShaderMetadata"), nullptr) << "one termination is owed still";
  qz::terminateQzRendering();
  EXPECT_EQ(qz::qzRttiInterface::GetFactory("qzCore.qzShaderMetadata"), nullptr);
  // This puts back the environment's initialisation, which later tests and the final termination
  // rely on.
  qz::initializeQzRendering();
  EXPECT_NE(qz::qzRttiInterface::GetFactory("qzCore.qzShaderMetadata"), nullptr);
}

} // namespace
