// The display's post-process, ambient occlusion and annotation passes over
// the viewer's deferred engine; G-buffer inputs written by the test, the
// expected pixels from ports of the programs' rules.

#include <LumerisPlugin/AnnotationPass.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/SSAOPass.h>
#include <LumerisPlugin/VisualStateTablePostProcess.h>

#include "DeferredEngineFixture.h"

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzGLText/AnnotationRenderMetrics.h>
#include <qzGLText/FontLoader.h>
#include <qzSceneGraph/qzAnnotationInterface.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzRendering/FrameBufferObject.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGenericPassPipelineCompileContext.h>
#include <qzSceneGraph/qzNode.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>

namespace {

using displaytest::Descriptor;
using displaytest::IdChannels;
using kv::client::FX::VisualStateTablePostProcess;

// Runs the highlight, ambient occlusion and annotation passes on images written by the tests and
// compares the pixels read back with values worked out on the CPU. The inputs are published as
// named textures, frame() resolves a pass's variables and runs it, and the result is read back
// under the same names. What a pass does with an instance depends on its byte in the visual state
// table, which the tests set with updateState and then updateTable before the frame. The
// annotation tests add a camera and a label renderer on top of the same fixture. Two plain tests
// need no engine: the pulse formula and the font file reader.
constexpr std::uint8_t kSelected = 2;

// A bit of the same state byte as kSelected. The occlusion test sets it for one instance and
// expects the other, without it, to stay unshaded outside screenshots.
constexpr std::uint8_t kHighDefinitionShown = 64;


// Port of the occlusion program: the disk is read from the program's own
// file, the hash and the sums as the program does them in single precision.
struct OcclusionPort {
  // Stays empty when the shader file can't be opened. ao() would then return 0 for every pixel, so
  // the test checks for 64 points before it compares anything.
  std::vector<std::array<float, 2>> disk;
  OcclusionPort() {
    QFile file(QStringLiteral("./resources/shaders/Kevrane/kvSSAO.frag"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString text = QString::fromUtf8(file.readAll());
    // Matching from the array's name onwards skips vec2 literals that stand earlier in the
    // program, and the limit of 64 below stops before later ones.
    const int start = text.indexOf(QStringLiteral("kDisk[kTaps]"));
    const QRegularExpression point(QStringLiteral("vec2\\(([-0-9.]+), ([-0-9.]+)\\)"));
    auto it = point.globalMatch(text, start);
    while (it.hasNext() && disk.size() < 64) {
      const QRegularExpressionMatch m = it.next();
      disk.push_back({m.captured(1).toFloat(), m.captured(2).toFloat()});
    }
  }
  // Hashes the pixel to a rotation angle. Unsigned overflow wraps modulo 2^32 in C++ as it does
  // for GLSL's uint, so the integers can agree bit for bit. The factor 2.32830644e-10 is 2^-32,
  // which brings the seed into 0 to 1 before it is scaled to a full turn.
  static float Angle(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t s0 = x * 3735928559u + 195951310u;
    const std::uint32_t s1 = y * 195951310u + 3735928559u;
    std::uint32_t seed = ((s0 << 16) | (s0 >> 16)) ^ s1;
    seed = seed * 1664525u + 1013904223u;
    return float(seed) * 2.32830644e-10f * 6.28318531f;
  }
  /// ao at pixel (x, y) of a size x size view of positions position(px, py).
  template <class Position> float ao(int x, int y, int size, Position position, float radiusSample, float intensity,
                                    float scale, float bias) const {
    const std::array<float, 3> p = position(x, y);
    const float angle = Angle(std::uint32_t(x), std::uint32_t(y));
    const float c = std::cos(angle), s = std::sin(angle);
    // The sampling radius in pixels shrinks with depth but never below one pixel. At the four
    // points the test compares, z runs from 37.5 to 49.5, so 30 / z is under 1 and the lower limit
    // decides.
    const float radius = std::max(1.0f, radiusSample / p[2]);
    float sum = 0.0f;
    for (const auto& tap : disk) {
      const float ox = (c * tap[0] - s * tap[1]) * radius, oy = (s * tap[0] + c * tap[1]) * radius;
      // Adding 0.5 starts from the pixel's centre, and floor picks the pixel the tap lands in.
      // Nothing clamps tx and ty to the view, so the port is only comparable with the pass away
      // from the view's edges.
      const int tx = int(std::floor((float(x) + 0.5f + ox))), ty = int(std::floor((float(y) + 0.5f + oy)));
      const std::array<float, 3> q = position(tx, ty);
      const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A short offset can land in the pixel itself, where the distance is 0 and the division
      // below would give NaN.
      if (dist < 1e-6f) continue;
      // -d[2] / dist is the cosine between the direction to the tap and the normal (0, 0, -1), so
      // the port only fits G-buffers with that normal. Example at x = 31 of the groove: the left
      // neighbour is off by (-1, 0, -1), dist is 1.414, the cosine 0.707 less bias 0.1 is 0.607,
      // and the falloff 1 / (1 + 1.414 x 5) = 0.124 leaves about 0.075.
      sum += std::max(0.0f, -d[2] / dist - bias) * (1.0f / (1.0f + dist * scale));
    }
    (void)size;
    // The sum is divided by all 64 taps, skipped ones included, so taps that fall on the pixel
    // itself lower the result.
    return std::min(1.0f, sum / 64.0f * intensity);
  }
};

// Fixture for the passes that work on the lit frame and the G-buffer. It owns the state table and
// the compile context that stands in for the pipeline's, and gives the tests helpers to publish
// inputs, run a pass and read its output.
class DeferredPostProcess : public displaytest::DeferredEngineTest {
protected:
  void SetUp() override {
    displaytest::DeferredEngineTest::SetUp();
    if (HasFatalFailure()) return;
    table = std::make_unique<of::ofVisualStateTable>(engine);
    // The highest instance id the tests write into the G-buffer is 9, below the 16 passed here.
    table->initializeVisualStateTable(16);
    gbuffer = qz::FBODescriptor(kSize, kSize, GL_TEXTURE_2D);
    for (const char* name : {"GBUFFER_COLOR", "INSTANCE_ID"}) {
      qz::FBOColorDescriptor colour(qz::TM_STATIC, true, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
      // The lock name equals the name under which publishGBuffer() puts the texture, which ties
      // the attachment to the test's data.
      colour.lockName = name;
      gbuffer.editColorDescriptors().push_back(colour);
    }
    // The context stores addresses, not copies. A test can therefore change gbuffer or allowPulse
    // after SetUp and the next frame sees it, and both members have to outlive the passes that
    // resolve them.
    compile.mOutputVariables["GBufferDescriptor"] = {"qzFBODescriptor*", &gbuffer};
    compile.mGlobalVariables["AllowPulseHighlight"] = {"bool*", &allowPulse};
  }
  void TearDown() override {
    // The table was built on the engine, so it goes before the base fixture takes the engine down.
    table.reset();
    displaytest::DeferredEngineTest::TearDown();
  }
  /// The lit frame, the ids (by pixel: id(x, y), y from the bottom), the
  /// view-space positions and normals.
  template <class IdOf> void publishFrame(const float colour[4], IdOf idOf, float depth) {
    std::vector<float> out, ids, positions, normals;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        out.insert(out.end(), colour, colour + 4);
        const std::array<float, 3> c = IdChannels(idOf(x, y));
        ids.insert(ids.end(), {c[0], c[1], c[2], 0.0f});
        // The third component is the same for the whole image, so a test picks the distance from
        // the viewer with one number.
        positions.insert(positions.end(), {float(x) * 0.01f, float(y) * 0.01f, depth});
        normals.insert(normals.end(), {0.0f, 0.0f, -1.0f, 0.0f});
      }
    publishGBuffer(out, ids, normals, positions);
  }
  /// The lit frame and the G-buffer's ids, normals and view positions.
  void publishGBuffer(const std::vector<float>& out, const std::vector<float>& ids, const std::vector<float>& normals,
                      const std::vector<float>& positions) {
    // publish() gets bare pointers, so the vectors must hold kSize x kSize pixels with four floats
    // each for colour, ids and normals, but three for positions. The normals travel under the name
    // GBUFFER_COLOR and the view positions under RECONSTRUCTED_DEPTH.
    publish("OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA16F, GL_RGBA, GL_FLOAT), GL_FLOAT, out.data());
    publish("INSTANCE_ID", Descriptor(qz::TM_STATIC, kSize, GL_RGBA16F, GL_RGBA, GL_FLOAT), GL_FLOAT, ids.data());
    publish("GBUFFER_COLOR", Descriptor(qz::TM_STATIC, kSize, GL_RGBA16F, GL_RGBA, GL_FLOAT), GL_FLOAT,
            normals.data());
    publish("RECONSTRUCTED_DEPTH", Descriptor(qz::TM_STATIC, kSize, GL_RGB32F, GL_RGB, GL_FLOAT), GL_FLOAT,
            positions.data());
  }
  /// The final frame's "OUT_TEXTURE": 8-bit, linear filtering.
  static qz::TextureDescriptor FrameColour() {
    return qz::TextureDescriptor(qz::TM_DYNAMIC, kSize, kSize, true, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                 GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
  }
  // Resolves the variables again on every call, so a second frame with the same pass picks up
  // changed flags. Resolution comes before begin() and run(), which work with what it found.
  template <class Pass> void frame(Pass& pass) {
    pass.inOutVariableResolution(&compile);
    pass.setCurrentContext(context);
    pass.begin(true);
    pass.run();
  }
  // Reads whatever texture carries the name OUT_TEXTURE now. After a pass that shaded, that is the
  // pass's result and not the published input. Rows start at the bottom of the view.
  std::vector<float> output() {
    return readBack<float>("OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA16F, GL_RGBA, GL_FLOAT), GL_RGBA,
                           GL_FLOAT, 4);
  }

  std::unique_ptr<of::ofVisualStateTable> table;
  qz::FBODescriptor gbuffer;
  qz::qzGenericPassPipelineCompileContext compile;
  bool allowPulse = true;
};

TEST(LumerisDisplayHighlight, PulseFactorAndColours) {
  // Steady (screenshots, pulse not allowed): the factor 0.8.
  EXPECT_NEAR(VisualStateTablePostProcess::PulseFactor(VisualStateTablePostProcess::SteadyTimeMs()), 0.8, 1e-6);
  // The three points fit 0.3 + |cos(t / 1000)| with t in milliseconds: 1.3 at 0 and near pi
  // seconds, 0.3 near pi / 2 seconds. The steady factor 0.8 is the middle of that range.
  EXPECT_NEAR(VisualStateTablePostProcess::PulseFactor(0.0), 1.3, 1e-6);
  EXPECT_NEAR(VisualStateTablePostProcess::PulseFactor(3141.5926), 1.3, 1e-5); // |cos(pi)|
  EXPECT_NEAR(VisualStateTablePostProcess::PulseFactor(1570.7963), 0.3, 1e-5);
  EXPECT_FLOAT_EQ(VisualStateTablePostProcess::kSelectionColor.R() * 255.0f, 239.0f);
  EXPECT_FLOAT_EQ(VisualStateTablePostProcess::kSelectionColor.G() * 255.0f, 214.0f);
  EXPECT_FLOAT_EQ(VisualStateTablePostProcess::kSelectionColor.B() * 255.0f, 71.0f);
  // A component above 1 only survives in a float target. The lit frame is RGBA16F, and the border
  // test below expects this value back unclipped.
  EXPECT_GT(VisualStateTablePostProcess::kOutlineColor.B(), 1.0f);
}

TEST_F(DeferredPostProcess, SelectionIsTintedAndBorderedBy3TimesTheWidth) {
  // Instance 7 (selected) fills the square [16, 48) x [16, 48), instance 9
  // the rest.
  const auto idOf = [](int x, int y) { return (x >= 16 && x < 48 && y >= 16 && y < 48) ? 7 : 9; };
  const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  // Instance 9 is left alone and so counts as unselected. The table is filled before the pass
  // runs, as the pass reads the states during the frame.
  table->updateState({7}, 0xFF, kSelected);
  table->updateTable();
  for (const float width : {1.0f, 4.0f}) {
    SCOPED_TRACE(width);
    // Published anew for each width, because the previous round's pass left its own result under
    // OUT_TEXTURE.
    publishFrame(colour, idOf, 100.0f);
    VisualStateTablePostProcess pass("SubPipe", table.get());
    // Without the pulse the highlight factor is the steady 0.8, independent of the time, which the
    // expected tint below relies on.
    pass.setPulseOff(true);
    pass.setOutlineWidthPx(width);
    frame(pass);
    ASSERT_NE(pass.getProgram(), nullptr);
    const std::vector<float> pixels = output();
    const int border = int(3.0f * width);
    // Positions outside the view count as unselected. Near the bottom of the view y - border goes
    // negative, and this check catches it.
    const auto state = [&](int x, int y) { return x >= 0 && x < kSize && y >= 0 && y < kSize && idOf(x, y) == 7; };
    // Stops short of the right and top sides by the border's width, so x + border stays inside the
    // view.
    for (int y = 1; y < kSize - border - 1; ++y)
      for (int x = 1; x < kSize - border - 1; ++x) {
        // Port: the pixel's state and those 3 x width to the right and below.
        const bool selected = state(x, y), right = state(x + border, y), below = state(x, y - border);
        std::array<float, 4> expected = {colour[0], colour[1], colour[2], colour[3]};
        // A pixel is border when its state differs from that of the pixel to the right or the one
        // below. With width 1 the offset is 3: at y = 30, x = 14 is outside but 17 is selected, so
        // it is border; x = 46 is selected but 49 is not, so it is border too; x = 17 has both
        // neighbours selected and gets the tint. The band thus lies outside the square on its left
        // and top, inside it on its right and bottom.
        if ((selected && (!right || !below)) || (!selected && (right || below))) {
          const Wm4::ColorRGBA& o = VisualStateTablePostProcess::kOutlineColor;
          expected = {o.R(), o.G(), o.B(), o.A()};
        } else if (selected) {
          const Wm4::ColorRGBA& s = VisualStateTablePostProcess::kSelectionColor;
          // Each channel is multiplied by the selection colour and 0.8, and red alone gets 0.2 on
          // top. Red 0.5 becomes 0.5 x 239/255 x 0.8 + 0.2 = 0.575, green 0.25 becomes 0.168.
          expected = {colour[0] * s.R() * 0.8f + 0.2f, colour[1] * s.G() * 0.8f, colour[2] * s.B() * 0.8f,
                      colour[3] * s.A() * 0.8f};
        }
        const std::size_t p = (std::size_t(y) * kSize + std::size_t(x)) * 4;
        // The tolerance covers the target's half floats, whose steps are about 0.0005 between 0.5
        // and 1.
        for (std::size_t k = 0; k < 4; ++k)
          ASSERT_NEAR(pixels[p + k], expected[k], 1e-3) << "pixel " << x << ", " << y << " channel " << k;
      }
  }
}

TEST_F(DeferredPostProcess, WithTheGBuffersDepthOnlyDrawnPixelsAreShadedAndTheDepthIsKept) {
  // Instance 7, selected, everywhere; something was drawn left of x = 32
  // only (depth 0.5, the G-buffer's cleared 1 to the right).
  qz::FBOColorDescriptor depth(qz::TM_STATIC, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                               GL_NEAREST, GL_NEAREST, 0);
  depth.lockName = "GBUFFER_DEPTH";
  // Added before the frame, since the pass learns of the depth attachment when it resolves the
  // G-buffer's descriptor. The other highlight tests run without one.
  gbuffer.setDepthDescriptor(depth);
  const qz::TextureDescriptor depthTexture =
      Descriptor(qz::TM_STATIC, kSize, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
  // Each word has the depth in its upper 24 bits and a stencil of 0 below: 0x7FFFFF is about 0.5,
  // 0xFFFFFF is exactly 1.
  std::vector<std::uint32_t> depths;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) depths.push_back(x < 32 ? 0x7FFFFF00u : 0xFFFFFF00u);
  publish("GBUFFER_DEPTH", depthTexture, GL_UNSIGNED_INT_24_8, depths.data());
  const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  table->updateState({7}, 0xFF, kSelected);
  table->updateTable();
  // Ids, colour and view positions treat both halves alike, so only the depth texture can tell
  // drawn from undrawn pixels.
  publishFrame(colour, [](int, int) { return 7; }, 100.0f);
  VisualStateTablePostProcess pass("SubPipe", table.get());
  pass.setPulseOff(true);
  frame(pass);
  ASSERT_NE(pass.getProgram(), nullptr);
  const std::vector<float> pixels = output();
  const Wm4::ColorRGBA& s = VisualStateTablePostProcess::kSelectionColor;
  const std::array<float, 4> tinted = {colour[0] * s.R() * 0.8f + 0.2f, colour[1] * s.G() * 0.8f,
                                       colour[2] * s.B() * 0.8f, colour[3] * s.A() * 0.8f};
  // An undrawn pixel comes out as zero in all four channels, not as the colour of the lit frame,
  // even though its id is selected.
  for (const auto& [x, expected] : {std::pair{8, tinted}, std::pair{48, std::array<float, 4>{}}}) {
    const std::size_t p = (std::size_t(kSize / 2) * kSize + std::size_t(x)) * 4;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(pixels[p + k], expected[k], 1e-3) << x << " channel " << k;
  }
  // Compares the full words, so the stencil bits have to survive as well as the depth.
  EXPECT_EQ(readBack<std::uint32_t>("GBUFFER_DEPTH", depthTexture, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 1), depths);
}

TEST_F(DeferredPostProcess, WithNothingSelectedAndNoOutlineTheLitImageStaysTheFrame) {
  const auto idOf = [](int x, int) { return x < 32 ? 3 : 4; };
  const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  const qz::TextureDescriptor lit = Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA16F, GL_RGBA, GL_FLOAT);
  const Wm4::ColorRGBA& s = VisualStateTablePostProcess::kSelectionColor;
  const std::array<float, 4> plain = {colour[0], colour[1], colour[2], colour[3]};
  const std::array<float, 4> tinted = {colour[0] * s.R() * 0.8f + 0.2f, colour[1] * s.G() * 0.8f,
                                       colour[2] * s.B() * 0.8f, colour[3] * s.A() * 0.8f};
  struct Row {
    const char* what;
    // Written with mask 0xFF in each row, so the selection made by the second row is gone again in
    // the third.
    std::uint8_t stateOf3;
    bool outline;
    // Whether the pass is expected to draw at all: it does for a selection or for the outline, and
    // the tint shows only with a selection.
    bool shaded;
    std::array<float, 4> inside;
  };
  // Instance 3 is left of x = 32; the pixel read lies inside it, away from
  // the border and the edge between the instances.
  for (const Row& row : {Row{"nothing selected", 0, false, false, plain},
                         Row{"one selected", kSelected, false, true, tinted},
                         Row{"outline, nothing selected", 0, true, true, plain}}) {
    SCOPED_TRACE(row.what);
    table->updateState({3}, 0xFF, row.stateOf3);
    table->updateTable();
    publishFrame(colour, idOf, 100.0f);
    // Looked up before the pass runs, because afterwards the same name can lead to another
    // texture.
    const qz::TextureReference input = textures().tryRequestNamedTexture("OUT_TEXTURE", lit);
    ASSERT_TRUE(input.isValid());
    VisualStateTablePostProcess pass("SubPipe", table.get());
    pass.setPulseOff(true);
    pass.setOutline(row.outline);
    frame(pass);
    EXPECT_EQ(pass.shadedLastFrame(), row.shaded);
    const qz::TextureReference result = textures().tryRequestNamedTexture("OUT_TEXTURE", lit);
    ASSERT_TRUE(result.isValid());
    // Equal GL names mean that no copy was made: an idle pass leaves the published texture in
    // place, a shading pass puts a new one under the name.
    EXPECT_EQ(result.getTextureId() == input.getTextureId(), !row.shaded) << "the frame is the lit image itself";
    const std::vector<float> pixels = output();
    const std::size_t p = (std::size_t(kSize / 2) * kSize + 8) * 4;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(pixels[p + k], row.inside[k], 1e-3) << "channel " << k;
  }
}

TEST_F(DeferredPostProcess, PulseFollowsTheFlagAndOutlineRebuildsTheProgram) {
  const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  publishFrame(colour, [](int, int) { return 3; }, 100.0f);
  VisualStateTablePostProcess pass("SubPipe", table.get());
  // Nothing is selected and the outline is off, so the image itself stays as it is. The pass still
  // works out its colours and builds its program, and those are what this test looks at.
  context->mLastUpdateTimeMs = 0; // factor 1.3 when pulsing
  frame(pass);
  EXPECT_NEAR(pass.getLastSelectionColor().R(), VisualStateTablePostProcess::kSelectionColor.R() * 1.3, 1e-5);
  // Changes the flag behind the pointer stored in the compile context. The same pass drops from
  // 1.3 to 0.8 in the next frame, and the build count below shows that this needs no new program.
  allowPulse = false;
  frame(pass);
  EXPECT_NEAR(pass.getLastSelectionColor().R(), VisualStateTablePostProcess::kSelectionColor.R() * 0.8, 1e-5);
  EXPECT_EQ(pass.getProgramBuildCount(), 1u);

  // The outline is part of the program, so switching it on costs one build in the next frame. The
  // frame after that reuses the result and the count stays at 2.
  pass.setOutline(true);
  frame(pass);
  EXPECT_EQ(pass.getProgramBuildCount(), 2u);
  EXPECT_NE(pass.getProgram(), nullptr);
  frame(pass);
  EXPECT_EQ(pass.getProgramBuildCount(), 2u);
}

TEST_F(DeferredPostProcess, EdgesDarkenNearTheViewerOnly) {
  // The two instances meet between x = 31 and x = 32. Nothing is selected, so any change in the
  // image comes from the outline between ids.
  const auto idOf = [](int x, int) { return x < 32 ? 3 : 4; };
  const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  for (const float depth : {2500.0f, 15000.0f, 30000.0f}) {
    SCOPED_TRACE(depth);
    publishFrame(colour, idOf, depth);
    VisualStateTablePostProcess pass("SubPipe", table.get());
    pass.setOutline(true);
    frame(pass);
    const std::vector<float> pixels = output();
    // Port: below 2 x limit, mix(black, colour, max((z - limit) / limit, 0)).
    const float limit = pass.getOutlineLimit();
    // The edge is black up to the limit, then fades linearly and is gone at twice the limit, where
    // the formula reaches 1 and joins the untouched range without a step. At 1.5 x limit the
    // factor is 0.5 and the grey 0.5 becomes 0.25.
    const float keep = depth < 2.0f * limit ? std::max((depth - limit) / limit, 0.0f) : 1.0f;
    // Both indices address the red channel of row 10. Column 31 touches the other instance, column
    // 10 is well inside.
    const std::size_t edge = (std::size_t(10) * kSize + 31) * 4, inside = (std::size_t(10) * kSize + 10) * 4;
    EXPECT_NEAR(pixels[edge], 0.5f * keep, 1e-3);
    EXPECT_NEAR(pixels[inside], 0.5f, 1e-3);
  }
}

TEST_F(DeferredPostProcess, OcclusionSkipsLowDefinitionExceptInScreenshots) {
  // A groove: the middle columns lie behind their neighbours, so they are
  // occluded; instance 5 is shown in high definition, instance 6 is not.
  std::vector<float> out, ids, positions, normals;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      out.insert(out.end(), {0.5f, 0.5f, 0.5f, 1.0f});
      const std::array<float, 3> c = IdChannels(y < 32 ? 5 : 6);
      ids.insert(ids.end(), {c[0], c[1], c[2], 0.0f});
      // z is 49.5 in columns 31 and 32 and drops by 1 with each column away from them. Smaller z
      // is nearer to the viewer, so the middle is the deepest part. The normals stay (0, 0, -1) on
      // the slopes too, as the port assumes.
      positions.insert(positions.end(), {float(x), float(y), 50.0f - std::fabs(float(x) - 31.5f)});
      normals.insert(normals.end(), {0.0f, 0.0f, -1.0f, 0.0f});
    }
  table->updateState({5}, 0xFF, kHighDefinitionShown);
  table->updateTable();
  for (const bool screenshot : {false, true}) {
    SCOPED_TRACE(screenshot);
    // The pass darkens the frame and leaves the result under OUT_TEXTURE, so the second round
    // needs the original input again.
    publishGBuffer(out, ids, normals, positions);
    kv::client::FX::SSAOPass pass("SubPipe", table.get(), screenshot);
    // These three values must match the arguments given to port.ao() below. The port's bias of 0.1
    // isn't set on the pass, so the comparison also holds the pass to that value.
    pass.setRadiusSample(30.0f);
    pass.setIntensity(10.0f);
    pass.setScale(5.0f);
    pass.setIncrustationMode(false); // plain darkening by the occlusion
    frame(pass);
    ASSERT_NE(pass.getShader(false), nullptr);
    const std::vector<float> pixels = output();
    const auto at = [&](int x, int y) { return pixels[(std::size_t(y) * kSize + std::size_t(x)) * 4]; };
    for (float v : pixels) ASSERT_TRUE(std::isfinite(v));
    // Away from the view's edges, the output is the port's: 0.5 x (1 - ao).
    const OcclusionPort port;
    // Guards against an unreadable or changed disk table, with which the port would not describe
    // the program any more.
    ASSERT_EQ(port.disk.size(), 64u);
    const auto position = [](int x, int y) {
      return std::array<float, 3>{float(x), float(y), 50.0f - std::fabs(float(x) - 31.5f)};
    };
    for (const auto& [x, y] : {std::pair{31, 10}, std::pair{20, 12}, std::pair{44, 20}, std::pair{31, 45}}) {
      // The upper half belongs to instance 6, which gets no occlusion outside screenshots, so the
      // port's value doesn't apply there.
      if (!screenshot && y >= 32) continue;
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      EXPECT_NEAR(at(x, y), 0.5f * (1.0f - port.ao(x, y, kSize, position, 30.0f, 10.0f, 5.0f, 0.1f)), 2e-3);
    }
    EXPECT_LT(at(31, 10), 0.49f);                 // high definition, occluded
    if (screenshot) EXPECT_LT(at(31, 50), 0.49f); // everything in screenshots
    else EXPECT_NEAR(at(31, 50), 0.5f, 1e-3);     // low definition: none
  }
}

// A G-buffer with a zero normal (degenerate triangle) and non-finite view
// positions: the occlusion stays a finite number on every pixel, and such a
// pixel or tap adds none.
TEST_F(DeferredPostProcess, OcclusionOfZeroNormalsAndNonFiniteDepthsIsFinite) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> out, ids, positions, normals;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      out.insert(out.end(), {0.5f, 0.5f, 0.5f, 1.0f});
      const std::array<float, 3> c = IdChannels(5);
      ids.insert(ids.end(), {c[0], c[1], c[2], 0.0f});
      // Three neighbouring columns carry the three kinds of non-finite depth. They are read both
      // as shaded pixels and as taps of the pixels around them, and the loop over the whole output
      // covers both cases.
      const float z = x == 10 ? inf : x == 11 ? -inf : x == 12 ? nan : 50.0f - std::fabs(float(x) - 31.5f);
      positions.insert(positions.end(), {float(x), float(y), z});
      // Row 40 alone has the zero normal. It crosses the groove, so column 31 would be darkened
      // there with a usable normal, as it is in row 20.
      normals.insert(normals.end(), {0.0f, 0.0f, y == 40 ? 0.0f : -1.0f, 0.0f});
    }
  publishGBuffer(out, ids, normals, positions);
  // In screenshot mode the occlusion applies whatever the instance's state, so this test leaves
  // the state table alone.
  kv::client::FX::SSAOPass pass("SubPipe", table.get(), true);
  pass.setRadiusSample(30.0f);
  pass.setIntensity(10.0f);
  pass.setScale(5.0f);
  pass.setIncrustationMode(false);
  frame(pass);
  ASSERT_NE(pass.getShader(false), nullptr);
  const std::vector<float> pixels = output();
  for (std::size_t i = 0; i < pixels.size(); ++i)
    ASSERT_TRUE(std::isfinite(pixels[i])) << "pixel " << i / 4 % kSize << ", " << i / 4 / kSize;
  const auto at = [&](int x, int y) { return pixels[(std::size_t(y) * kSize + std::size_t(x)) * 4]; };
  EXPECT_NEAR(at(31, 40), 0.5f, 1e-3); // no normal, no occlusion
  EXPECT_NEAR(at(10, 20), 0.5f, 1e-3); // no position, no occlusion
  EXPECT_LT(at(31, 20), 0.49f);        // the groove's bottom is still occluded
}

TEST_F(DeferredPostProcess, AFrameWithoutAnnotationsLeavesTheImagesAsTheyWere) {
  // Three images with a different constant each, so that a write to any of them shows up.
  std::vector<std::uint32_t> words(std::size_t(kSize) * kSize, 0x00112233u);
  std::vector<float> depths(std::size_t(kSize) * kSize, 0.25f);
  std::vector<std::uint8_t> rgba(std::size_t(kSize) * kSize * 4, 77);
  publish("OUT_TEXTURE", FrameColour(), GL_UNSIGNED_BYTE,
          rgba.data());
  publish("UNPACKED_INSTANCE_IDS", Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
          GL_UNSIGNED_BYTE, words.data());
  publish("DEPTH_COPY", Descriptor(qz::TM_DYNAMIC, kSize, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE),
          GL_FLOAT, depths.data());
  // An empty root node gives the renderer nothing to draw.
  qz::qzPointer<qz::qzNode> root(new qz::qzNode());
  qz::qzGLAnnotationRenderer renderer(root, qz::annotation::AnnotationRenderMetrics(12.0f, 3.0f, 0.25f, 0.75f, 96.0f));
  // The last argument tells the pass whether it works with ids. With true it takes the G-buffer's
  // depth over by name, with false, checked at the end, it uses a depth texture of its own.
  kv::AnnotationPass pass("mainPipe", &renderer, true);
  EXPECT_EQ(pass.getDepthSource().mName, "GBUFFER_DEPTH");
  EXPECT_TRUE(pass.getDepthSource().mTakeOverExisting);
  frame(pass);
  EXPECT_EQ(readBack<std::uint32_t>("UNPACKED_INSTANCE_IDS",
                                    Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), GL_RGBA,
                                    GL_UNSIGNED_BYTE, 1),
            words);
  EXPECT_EQ(readBack<std::uint8_t>("OUT_TEXTURE", FrameColour(),
                                   GL_RGBA, GL_UNSIGNED_BYTE, 4),
            rgba);
  const auto copied = readBack<float>(
      "DEPTH_COPY", Descriptor(qz::TM_DYNAMIC, kSize, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE),
      GL_DEPTH_COMPONENT, GL_FLOAT, 1);
  // 0.25 is no exact multiple of the 24-bit depth step, 0.25 x 16777215 being 4194303.75, so the
  // value comes back slightly rounded.
  for (float d : copied) ASSERT_NEAR(d, 0.25f, 1e-6);

  kv::AnnotationPass screenshot("ScreenshotPipe", &renderer, false);
  EXPECT_EQ(screenshot.getDepthSource().mName, "ANNOTATION_DEPTH_OUT");
  EXPECT_FALSE(screenshot.getDepthSource().mTakeOverExisting);
}

/// A GL annotation renderer holding one framed text label at the origin
/// with a leader, `flags` added to its frame flags, seen by a camera at z = 10 looking down -z.
class AnnotationMerge : public DeferredPostProcess {
protected:
  void SetUp() override {
    DeferredPostProcess::SetUp();
    if (HasFatalFailure()) return;
    // The annotation shaders are described in their own file, and the context's shader manager has
    // to know them before an annotation pass runs.
    context->mShaderMgr->parseAndAnalyzeXML("./resources/xml/qzAnnotationShaders.xml");
    camera.SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(45.0f, 1.0f, 1.0f, 100.0f);
    camera.setPerspective(true);
    camera.updateMatrices();
    context->setCamera(&camera);
  }
  void TearDown() override {
    // The instances are taken out before the renderer is destroyed, and both happen before the
    // base fixture takes the engine down.
    if (renderer) renderer->removeAllInstanceOfAllViews(nullptr);
    renderer.reset();
    DeferredPostProcess::TearDown();
  }
  // Replaces the label of an earlier call, renderer included, so a test can call this once per
  // round of a loop. The ASSERT at its end only leaves this helper.
  void placeLabel(std::uint8_t flags) {
    if (renderer) renderer->removeAllInstanceOfAllViews(nullptr);
    renderer = std::make_unique<qz::qzGLAnnotationRenderer>(nullptr, qz::annotation::AnnotationRenderMetrics());
    renderer->editFontLoader().registerFontFile("DejaVu Sans Book", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Font files are read through the plugin's own reader, which the last test of this file
    // covers.
    renderer->editFontLoader().setGetFontDataCallback(&kv::client::loadFontFileData, nullptr);
    qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
    qz::qzPointer<qz::qzAnnotationText> text = new qz::qzAnnotationText();
    text->mDefaultTextProperties.setFontName("DejaVu Sans");
    text->setText("WWWW");
    text->mPosition = {0.0f, 0.0f, 0.0f};
    text->mFlags |= flags;
    text->mLeaders.emplace_back(Wm4::Vector3<float>(1.0f, -1.0f, 0.0f));
    view->mAnnotations.push_back(text.get());
    // The view gets the id 1, which a test uses later to ask for the label's annotation id.
    ASSERT_TRUE(renderer->addViewInstance(view, qz::qzGenericTransformation<float>(), 1,
                                          qz::qzAnnotationRendererInterface::STATE_VISIBLE | 1));
  }
  static qz::TextureDescriptor DepthCopy() {
    return Descriptor(qz::TM_DYNAMIC, kSize, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE);
  }
  static qz::TextureDescriptor UnpackedIds() {
    return Descriptor(qz::TM_DYNAMIC, kSize, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  }

  qz::qzCamera camera;
  std::unique_ptr<qz::qzGLAnnotationRenderer> renderer;
};

// Without ids (the screenshot pipeline) the annotation depth is the
// renderer's own: the merge rules on colour and depth.
TEST_F(AnnotationMerge, AnnotationsMergeInFrontAndVeilWhenHidden) {
  placeLabel(0);
  const std::vector<std::uint8_t> dark(std::size_t(kSize) * kSize * 4, 25);
  // The geometry lies in front of the annotation everywhere (depth 0) or
  // nowhere (1).
  for (const float geometryDepth : {0.0f, 1.0f}) {
    SCOPED_TRACE(geometryDepth);
    const std::vector<float> depths(std::size_t(kSize) * kSize, geometryDepth);
    publish("OUT_TEXTURE", FrameColour(), GL_UNSIGNED_BYTE,
            dark.data());
    publish("DEPTH_COPY",
            Descriptor(qz::TM_DYNAMIC, kSize, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE), GL_FLOAT,
            depths.data());
    // The last argument is false, so no id texture is published for this pass.
    kv::AnnotationPass pass("ScreenshotPipe", renderer.get(), false);
    frame(pass);
    const auto colours = readBack<std::uint8_t>(
        "OUT_TEXTURE", FrameColour(), GL_RGBA,
        GL_UNSIGNED_BYTE, 4);
    const auto merged = readBack<float>(
        "DEPTH_COPY", Descriptor(qz::TM_DYNAMIC, kSize, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE),
        GL_DEPTH_COMPONENT, GL_FLOAT, 1);
    std::size_t changed = 0, veiled = 0, nearer = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      // 25 is the grey of the published frame, so any other red value means that the pass touched
      // the pixel.
      if (colours[i * 4] != 25) ++changed;
      // A hidden edge or leader on a dark frame: 40 % white, 0.098 x 0.6 + 0.4.
      if (std::abs(int(colours[i * 4]) - 117) <= 1) ++veiled;
      // Counts pixels whose depth was replaced by a nearer one. The label's origin is 10 from the
      // camera, which with near 1 and far 100 is a window depth of about 0.909, in front of the
      // geometry at 1.
      if (merged[i] < geometryDepth - 1e-6f) ++nearer;
    }
    EXPECT_GT(changed, 0u);
    if (geometryDepth == 0.0f) {
      EXPECT_GT(veiled, 0u);
      EXPECT_EQ(nearer, 0u); // hidden: the geometry keeps its depth
    } else {
      EXPECT_GT(nearer, 0u); // in front: the annotation's depth replaces it
    }
  }
}

// With ids (the main pipeline) the renderer draws its depth into the
// G-buffer's, taken over by name, and the picker reads the merged ids. The
// geometry (id 7) lies in front of the label everywhere: only a label that
// ignores the depth test is drawn in full and takes the pixels' ids, with
// alpha 128 (source 2 for the picker).
TEST_F(AnnotationMerge, ALabelIgnoringDepthTakesTheIdsOfTheGeometryInFront) {
  for (const bool ignoreDepth : {true, false}) {
    SCOPED_TRACE(ignoreDepth);
    placeLabel(ignoreDepth ? qz::qzAnnotationInterface::FLAG_IGNORE_Z_TEST : 0);
    const std::vector<std::uint8_t> dark(std::size_t(kSize) * kSize * 4, 25);
    // The ids go up as four bytes per pixel. On a little-endian machine the 7 lands in red and
    // alpha stays 0, which sets these pixels apart from annotation pixels with alpha 128.
    const std::vector<std::uint32_t> geometry(std::size_t(kSize) * kSize, 7u);
    const std::vector<float> front(std::size_t(kSize) * kSize, 0.0f);
    const std::vector<std::uint32_t> gbufferDepth(std::size_t(kSize) * kSize, 0u);
    publish("OUT_TEXTURE", FrameColour(), GL_UNSIGNED_BYTE, dark.data());
    publish("UNPACKED_INSTANCE_IDS", UnpackedIds(), GL_UNSIGNED_BYTE, geometry.data());
    publish("DEPTH_COPY", DepthCopy(), GL_FLOAT, front.data());
    const qz::TextureDescriptor gbufferDepthDescriptor =
        Descriptor(qz::TM_STATIC, kSize, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    publish("GBUFFER_DEPTH", gbufferDepthDescriptor, GL_UNSIGNED_INT_24_8, gbufferDepth.data());
    // Keeps the GL name of the published texture, to tell after the pass whether the name still
    // leads to the same one.
    const GLuint published = textures().tryRequestNamedTexture("GBUFFER_DEPTH", gbufferDepthDescriptor).getTextureId();
    kv::AnnotationPass pass("mainPipe", renderer.get(), true);
    frame(pass);
    // The renderer drew into the G-buffer's own depth and left it named.
    const qz::TextureReference named = textures().tryRequestNamedTexture("GBUFFER_DEPTH", gbufferDepthDescriptor);
    ASSERT_TRUE(named.isValid());
    EXPECT_EQ(named.getTextureId(), published);

    const auto colours = readBack<std::uint8_t>("OUT_TEXTURE", FrameColour(), GL_RGBA, GL_UNSIGNED_BYTE, 4);
    const auto ids = readBack<std::uint32_t>("UNPACKED_INSTANCE_IDS", UnpackedIds(), GL_RGBA, GL_UNSIGNED_BYTE, 1);
    const std::uint32_t annotation = (*renderer->getAnnotationIdsOfView(1))[0];
    std::size_t taken = 0, kept = 0, changed = 0;
    std::int32_t takenX = -1, takenY = -1;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (colours[i * 4] != 25) ++changed;
      if (ids[i] == 7u) {
        ++kept;
        continue;
      }
      ++taken;
      // The alpha byte is the top byte of the word, so alpha 128 reads as 0x80000000, with the
      // annotation's id in the lower bits.
      EXPECT_EQ(ids[i], 0x80000000u | annotation) << i;
      // 117 is the red of a hidden line blended over this frame: 25 x 0.6 + 255 x 0.4.
      EXPECT_NE(int(colours[i * 4]), 117) << i; // drawn, not veiled
      takenX = std::int32_t(i % kSize);
      // The read-back starts with the bottom row while the picker counts from the top, so index 0
      // becomes y = kSize - 1. The last pixel found is the one picked below.
      takenY = kSize - 1 - std::int32_t(i / kSize);
    }
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(taken + kept, ids.size());
    if (!ignoreDepth) {
      EXPECT_EQ(taken, 0u); // hidden: a veil, the geometry keeps its ids
      // No pixel carries the annotation's id in this round, so there is nothing for the picker to
      // hit.
      continue;
    }
    ASSERT_GT(taken, 0u);
    kv::client::ScreenPicker picker;
    picker.setOpenGLEngine(engine);
    kv::tGeometryInstanceId picked;
    Wm4::Vector3<float> point;
    picker.pickPoint(takenX, takenY, picked, point);
    EXPECT_EQ(picked.type(), kv::TertiarySource);
    EXPECT_EQ(picked.value(), annotation);
  }
}

TEST(LumerisDisplayFonts, TheFontReaderReadsWholeFilesAndRefusesMissingOrEmptyOnes) {
  QTemporaryDir folder;
  const std::string full = folder.filePath(QStringLiteral("font.ttf")).toStdString();
  const std::string empty = folder.filePath(QStringLiteral("empty.ttf")).toStdString();
  QByteArray bytes(70000, '\0');
  // The bytes cycle through all 256 values, zeros included, so a reader that treats the data as
  // text would not return them unchanged.
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  for (const auto& [path, data] : {std::pair{full, bytes}, std::pair{empty, QByteArray()}}) {
    // The file object is destroyed at the end of each round, which closes the file and writes it
    // out before the reader opens it.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  // Starts with old content, to show that the reader replaces the buffer and doesn't append to it.
  std::vector<unsigned char> read(5, 1);
  EXPECT_TRUE(kv::client::loadFontFileData(full, read, nullptr));
  ASSERT_EQ(read.size(), std::size_t(bytes.size()));
  EXPECT_EQ(std::memcmp(read.data(), bytes.data(), read.size()), 0);
  EXPECT_FALSE(kv::client::loadFontFileData(empty, read, nullptr));
  EXPECT_TRUE(read.empty());
  // The failed read above left the buffer empty, so it is filled again. Only then does the last
  // check show that a missing file clears it too.
  read.assign(3, 1);
  EXPECT_FALSE(kv::client::loadFontFileData(folder.filePath(QStringLiteral("none.ttf")).toStdString(), read, nullptr));
  EXPECT_TRUE(read.empty());
}

} // namespace
