// The GL primitives drawn into the test run's context with the fixed
// pipeline: their buffers read back, the quads' upload rule, the depth of a
// rewritten quad and the positions-only textured quad.

#include "GLTestContext.h"

#include "core/qzGLPrimitivesPrivate.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using qz::qzGLPrimitives;
using qztest::GLTestContext;
using Access = qz::qzGLPrimitivesAccess;

using tPixel = std::array<unsigned char, 4>;
// Pixels are compared exactly, which works because these channels are 0 or 255 and survive the
// conversion to bytes without rounding.
const tPixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

// Reads three floats per vertex from offset 0, so the buffer has to begin with tightly packed
// positions; whatever follows them is ignored. The cone's 22 vertices would give 66 floats.
std::vector<float> positionsOf(const qz::qzGLPrimitivesShape& shape) {
  std::vector<float> positions(std::size_t(shape.mVertexCount) * 3);
  glBindBuffer(GL_ARRAY_BUFFER, shape.mVertexBuffer);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(positions.size() * sizeof(float)), positions.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return positions;
}

// With both matrices at identity, coordinates passed to a draw are clip coordinates. Colour, depth
// test and depth function are not reset here, so a test sets the ones it relies on.
void freshFrame() {
  glUseProgram(0);
  glViewport(0, 0, GLTestContext::kSize, GLTestContext::kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // With culling off, the winding of a shape cannot decide whether it shows.
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(GLPrimitives, CurvedShapesAreMadeOnceWithTheirSizes) {
  QZ_REQUIRE_GL();
  freshFrame();
  qzGLPrimitives primitives;
  const auto& record = Access::of(primitives);
  EXPECT_EQ(record.mTessellation, 20);
  EXPECT_EQ(record.mCone, nullptr) << "nothing before the first draw";
  glColor4f(1, 0, 0, 1);
  primitives.drawUnitCone();
  ASSERT_NE(record.mCone, nullptr);
  // Both counts follow the tessellation of 20: 20 + 2 vertices, and 20 * 2 triangles of 3 indices.
  EXPECT_EQ(record.mCone->mVertexCount, 22u);
  EXPECT_EQ(record.mCone->mIndexCount, 120u);
  const std::uint32_t coneBuffer = record.mCone->mVertexBuffer;
  primitives.drawUnitCone();
  EXPECT_EQ(record.mCone->mVertexBuffer, coneBuffer);
  EXPECT_EQ(GLTestContext::readPixel(32, 32), kRed) << "the cone's apex at the origin covers the centre";

  primitives.drawUnitCylinder();
  primitives.drawUnitDisk();
  primitives.drawUnitSphere();
  primitives.drawUnitHalfSphere();
  for (const auto* shape : {record.mCylinder.get(), record.mDisk.get(), record.mSphere.get(), record.mHalfSphere.get()}) {
    ASSERT_NE(shape, nullptr);
    EXPECT_GT(shape->mIndexCount, 0u);
  }
  const std::vector<float> cylinder = positionsOf(*record.mCylinder);
  float low = 1e9f, high = -1e9f;
  // Starting at 2 and stepping by 3 visits the z values alone. An empty buffer would leave low at
  // 1e9 and fail below.
  for (std::size_t i = 2; i < cylinder.size(); i += 3) {
    low = std::min(low, cylinder[i]);
    high = std::max(high, cylinder[i]);
  }
  EXPECT_FLOAT_EQ(low, 0.0f);
  EXPECT_FLOAT_EQ(high, 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLPrimitives, AQuadUploadsOnlyWhenItsCornersChange) {
  QZ_REQUIRE_GL();
  freshFrame();
  glEnable(GL_DEPTH_TEST);
  // The comparison is strict. At the default depth range z = 0.5 is stored as (0.5 + 1) / 2 =
  // 0.75; z = 0.75 gives 0.875 and fails, z = -0.5 gives 0.25 and passes.
  glDepthFunc(GL_LESS);
  qzGLPrimitives primitives;
  const auto& record = Access::of(primitives);
  glColor4f(1, 0, 0, 1);
  primitives.drawQuad(-1, -1, 1, -1, 1, 0.5f);
  primitives.drawQuad(-1, -1, 1, -1, 1, 0.5f);
  EXPECT_EQ(record.mQuadUploads, 1u);
  EXPECT_EQ(GLTestContext::readPixel(5, 5), kRed);
  glColor4f(0, 1, 0, 1);
  primitives.drawQuad(-1, -1, 1, -1, 1, 0.75f);
  EXPECT_EQ(record.mQuadUploads, 2u);
  EXPECT_EQ(GLTestContext::readPixel(5, 5), kRed) << "drawn behind the first quad";
  // If the buffer still held older corners, this draw would fail the depth test and the pixel
  // would stay red.
  primitives.drawQuad(-1, -1, 1, -1, 1, -0.5f);
  EXPECT_EQ(GLTestContext::readPixel(5, 5), kGreen) << "drawn in front at the new depth";
  glDisable(GL_DEPTH_TEST);

  freshFrame();
  glColor4f(0, 1, 0, 1);
  primitives.drawUnitQuad(-1);
  // The origin lands on the centre (32, 32), so pixel 48 is on the positive side of both axes and
  // pixel 16 on the negative side.
  EXPECT_EQ(GLTestContext::readPixel(48, 48), kGreen) << "the unit square covers the upper right quarter";
  EXPECT_EQ(GLTestContext::readPixel(16, 16), kBlack);
}

TEST(GLPrimitives, ATexturedQuadWithoutTextureCoordinatesDrawsPositions) {
  QZ_REQUIRE_GL();
  freshFrame();
  qzGLPrimitives primitives;
  const auto& record = Access::of(primitives);
  glColor4f(1, 0, 0, 1);
  // Generic attribute 0 is the vertex position in the compatibility profile.
  primitives.drawTexturedQuad(0, -1, -1, 0, -1, 0, 0, 1, 0, 1);
  EXPECT_EQ(GLTestContext::readPixel(16, 16), kRed);
  EXPECT_EQ(GLTestContext::readPixel(48, 48), kBlack);
  // Same corners as before, so the upload count must still be 1 after two draws.
  primitives.drawTexturedQuad(0, -1, -1, 0, -1, 0, 0, 1, 0, 1);
  EXPECT_EQ(record.mTexturedQuadUploads, 1u);
  // The default corners differ from the quarter drawn before, which forces the second upload.
  primitives.drawTexturedQuad(0, -1);
  EXPECT_EQ(record.mTexturedQuadUploads, 2u);
  EXPECT_EQ(GLTestContext::readPixel(48, 48), kRed) << "the whole screen";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
