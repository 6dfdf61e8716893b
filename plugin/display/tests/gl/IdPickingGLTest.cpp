// The id image of the deferred pipeline and the screen picker that reads
// it, over the viewer's deferred engine on a current Mesa context (the
// kernel's test host). The G-buffer inputs are written by the test; the
// expected bytes come from a port of the id layout.

#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/UnpackIDPass.h>

#include "DeferredEngineFixture.h"
#include "QzLogCapture.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzScene.h>

#include <GL/glew.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using kv::client::ScreenPicker;

// The picker's bytes of an id: low byte first, alpha 0; scene items as 0.
std::array<std::uint8_t, 4> IdBytes(std::int64_t id) {
  if (id < 0) return {0, 0, 0, 0};
  return {std::uint8_t(id & 0xFF), std::uint8_t((id >> 8) & 0xFF), std::uint8_t((id >> 16) & 0xFF), 0};
}

using DeferredIdImage = displaytest::DeferredEngineTest;
using displaytest::Descriptor;
using displaytest::IdChannels;

TEST_F(DeferredIdImage, UnpackingWritesTheIdBytesAndCopiesTheDepth) {
  // Streamed instances of every byte position, the largest id the G-buffer
  // holds exactly, and scene items (negative), which must read as nothing.
  const std::vector<std::int64_t> ids = {0, 1, 255, 256, 2047, 2048, 65535, 65536, 70000, 4194303, 4194304,
                                         16777215, -1, -5, -70000};
  std::vector<float> channels(std::size_t(kSize) * kSize * 4, 0.0f);
  std::vector<std::uint32_t> depth(std::size_t(kSize) * kSize, 0xFFFFFF00u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::array<float, 3> c = IdChannels(ids[i]);
    for (int k = 0; k < 3; ++k) channels[i * 4 + k] = c[std::size_t(k)];
    depth[i] = std::uint32_t((i + 1) * 100000) << 8; // 24-bit depth, stencil 0
  }
  publish("INSTANCE_ID", Descriptor(qz::TM_STATIC, kSize, GL_RGBA16F, GL_RGBA, GL_FLOAT), GL_FLOAT, channels.data());
  publish("GBUFFER_DEPTH",
          Descriptor(qz::TM_STATIC, kSize, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8),
          GL_UNSIGNED_INT_24_8, depth.data());

  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_NE(context->mShaderMgr->get("kvIDUnpack"), nullptr);
  kv::client::UnpackIDPass pass("mainPipe");
  pass.setCurrentContext(context);
  pass.begin(true);
  pass.run();
  pass.end(true, false, true);
  EXPECT_EQ(pass.getLastGlError(), 0u);

  const auto bytes = readBack<std::uint8_t>(
      "UNPACKED_INSTANCE_IDS", Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), GL_RGBA,
      GL_UNSIGNED_BYTE, 4);
  const auto copied = readBack<float>(
      "DEPTH_COPY", Descriptor(qz::TM_DYNAMIC, kSize, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE),
      GL_DEPTH_COMPONENT, GL_FLOAT, 1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    const std::array<std::uint8_t, 4> expected = IdBytes(ids[i]);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(bytes[i * 4 + k], expected[k]) << "byte " << k;
    EXPECT_NEAR(copied[i], double((i + 1) * 100000) / 16777215.0, 1e-6);
  }
  // The row of the acceptance: 70,000 is (112, 17, 1).
  EXPECT_EQ(bytes[8 * 4 + 0], 112);
  EXPECT_EQ(bytes[8 * 4 + 1], 17);
  EXPECT_EQ(bytes[8 * 4 + 2], 1);
  // Pixels without any id stay 0 and keep the far depth.
  EXPECT_EQ(bytes[std::size_t(kSize) * kSize * 4 - 4], 0);
  EXPECT_NEAR(copied.back(), 1.0, 1e-6);

  // Read through the picker: the bottom row holds the ids, so screen row 63.
  ScreenPicker picker;
  picker.setOpenGLEngine(engine);
  kv::tGeometryInstanceId id;
  Wm4::Vector3<float> point;
  picker.pickPoint(8, kSize - 1, id, point);
  EXPECT_EQ(id.value(), 70000u);
  EXPECT_EQ(id.type(), kv::BuildSource);
  picker.pickPoint(13, kSize - 1, id, point); // -5, a scene item
  EXPECT_TRUE(id.isNull());
}

TEST_F(DeferredIdImage, PickerAnswersFromOneReadBackAndClipsRectangles) {
  std::vector<std::uint32_t> words(std::size_t(kSize) * kSize, 0);
  std::vector<float> depths(std::size_t(kSize) * kSize, 1.0f);
  // Screen (x, y) is buffer row kSize - 1 - y.
  const auto at = [](int x, int y) { return std::size_t(kSize - 1 - y) * kSize + std::size_t(x); };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      words[at(x, y)] = std::uint32_t(1 + x + y * kSize);
      depths[at(x, y)] = 0.5f + 0.001f * float(x + y);
    }
  words[at(10, 10)] = 0;                // nothing here
  words[at(20, 20)] = (2u << 30) | 5u;  // top bits 10 over 5: annotation 5
  depths[at(30, 30)] = 0.2f;            // the nearest surface
  publishPickImages(kSize, words, depths);

  ScreenPicker picker;
  picker.setOpenGLEngine(engine);
  kv::tGeometryInstanceId id;
  Wm4::Vector3<float> point;
  picker.pickPoint(10, 10, id, point);
  EXPECT_EQ(id.rawData(), 0u);
  EXPECT_EQ(point, Wm4::Vector3<float>(FLT_MAX, FLT_MAX, FLT_MAX));
  picker.pickPoint(20, 20, id, point);
  EXPECT_EQ(id.value(), 5u);
  EXPECT_EQ(id.type(), kv::TertiarySource);
  EXPECT_EQ(picker.getReadBackCount(), 1u); // two picks, one read-back

  // The world point projects back onto the pixel's centre and depth.
  picker.pickPoint(40, 12, id, point);
  const qz::qzCamera& camera = *engine->getCamera();
  const Wm4::Vector4<float> clip = Wm4::Vector4<float>(point[0], point[1], point[2], 1.0f) * camera.getViewProjection();
  EXPECT_NEAR(clip[0] / clip[3], (40.5 / kSize) * 2 - 1, 1e-3);
  EXPECT_NEAR(clip[1] / clip[3], ((kSize - 1 - 12) + 0.5) / kSize * 2 - 1, 1e-3);
  EXPECT_NEAR(clip[2] / clip[3], double(depths[at(40, 12)]) * 2 - 1, 1e-3);

  struct Rectangle {
    int x, y, w, h;
    std::size_t hits;
  };
  const Rectangle rectangles[] = {
      {-3, -3, 5, 5, 4},                 // off the left and top edges
      {kSize - 2, kSize - 2, 10, 10, 4}, // off the right and bottom edges
      {-100, 5, 50, 1, 0},               // wholly left of the view
      {5, kSize, 3, 3, 0},               // wholly below it
      {5, 5, -3, 4, 0},                  // negative sizes give nothing
      {5, 5, 4, -3, 0},
      {5, 5, 0, 4, 0},
      {0, 0, INT_MAX, INT_MAX, std::size_t(kSize) * kSize - 1}, // no overflow; one empty pixel
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0},
      {8, 8, 4, 4, 15}, // (10, 10) is empty
  };
  std::vector<ScreenPicker::PickResult> results;
  for (const Rectangle& r : rectangles) {
    SCOPED_TRACE(::testing::Message() << r.x << ", " << r.y << ", " << r.w << ", " << r.h);
    picker.pickArea(r.x, r.y, r.w, r.h, results);
    EXPECT_EQ(results.size(), r.hits);
  }
  picker.pickArea(-3, -3, 5, 5, results);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].id.value(), 1u);            // (0, 0), columns first
  EXPECT_EQ(results[1].id.value(), 1u + kSize);    // (0, 1)
  EXPECT_EQ(results[3].id.value(), 2u + kSize);    // (1, 1)

  float distance = 0.0f;
  ASSERT_TRUE(picker.pickNearest(25, 25, 10, 10, distance));
  picker.pickPoint(30, 30, id, point);
  EXPECT_NEAR(distance, std::fabs((point - camera.GetLocation()).Dot(camera.GetDVector())), 1e-4);
  EXPECT_FALSE(picker.pickNearest(10, 10, 1, 1, distance));
  EXPECT_EQ(distance, -1.0f);
  EXPECT_FALSE(picker.pickNearest(5, 5, -1, 3, distance));
  EXPECT_EQ(picker.getReadBackCount(), 1u);

  // A dirty scene makes the copies stale: the next pick reads back again.
  engine->getScene()->editLocalTransform(true);
  picker.updateController(context);
  EXPECT_FALSE(picker.areBuffersValid());
  picker.pickPoint(20, 20, id, point);
  EXPECT_EQ(picker.getReadBackCount(), 2u);
}

TEST_F(DeferredIdImage, PickerWithoutItsImagesAnswersNothing) {
  ScreenPicker picker;
  kv::tGeometryInstanceId id;
  Wm4::Vector3<float> point;
  float distance = 0.0f;
  std::vector<ScreenPicker::PickResult> results(3);
  EXPECT_FALSE(picker.refreshBuffers()); // no engine
  picker.setOpenGLEngine(engine);
  EXPECT_FALSE(picker.refreshBuffers()); // no id image published
  picker.pickArea(0, 0, 4, 4, results);
  EXPECT_TRUE(results.empty());
  picker.pickPoint(1, 1, id, point);
  EXPECT_TRUE(id.isNull());
  EXPECT_EQ(point[0], FLT_MAX);
  EXPECT_FALSE(picker.pickNearest(0, 0, 4, 4, distance));
  EXPECT_EQ(distance, -1.0f);
}

TEST_F(DeferredIdImage, AFullHighDefinitionViewLogsItsIdBufferSize) {
  constexpr int kWidth = 1920, kHeight = 1080;
  engine->resizeContext({kWidth, kHeight});
  context->setContextSize({kWidth, kHeight});
  const auto descriptor = [](std::uint32_t internalFormat, std::uint32_t format, std::uint32_t type) {
    return qz::TextureDescriptor(qz::TM_DYNAMIC, kWidth, kHeight, true, GL_TEXTURE_2D, internalFormat, format, type,
                                 GL_NEAREST, GL_NEAREST, 0);
  };
  textures().lockTextureWithName(textures().requestTexture(descriptor(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE)),
                                 "UNPACKED_INSTANCE_IDS");
  textures().lockTextureWithName(
      textures().requestTexture(descriptor(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE)), "DEPTH_COPY");
  ScreenPicker picker;
  picker.setOpenGLEngine(engine);
  qztest::LogCapture log;
  ASSERT_TRUE(picker.refreshBuffers());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].type, qz::DEBUG);
  EXPECT_EQ(log.lines()[0].qualifier, "memory");
  EXPECT_EQ(log.lines()[0].message, "Screen picker id buffer use 7MB of memory");
  EXPECT_EQ(picker.getWidth(), 1920u);
  EXPECT_EQ(picker.getHeight(), 1080u);
}

} // namespace
