// The ambient occlusion pass in a pipeline on llvmpipe: both compositions of
// the occlusion against CPU ports of the programs, the uniforms, the program
// keys of screenshot mode and of a derived pass with a fourth source, and the
// occlusion value's rounding against a 16-bit float target's.
#include "PostEffectTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/SSAOPass.h>

#include <qzSystem/qzSystemUtils.h>

#include <Wm4/Vector3.h>

#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

using V3 = Wm4::Vector3<float>;
constexpr int kSize = qztest::GLTestContext::kSize;

// Sample offsets inside the unit circle. occlusion() turns them by an angle of the pixel's own and
// scales them to pixels; its divisor of 14 is the number of rows here, so the two change together.
constexpr float kPattern[14][2] = {
    {-0.069612f, 0.411482f}, {-0.292520f, -0.679250f}, {-0.739616f, -0.007600f}, {0.398114f, 0.060884f},
    {0.315164f, -0.796136f}, {0.949584f, -0.067598f},  {0.160986f, 0.965270f},   {-0.785028f, 0.414288f},
    {-0.453170f, 0.836420f}, {0.016388f, -0.306192f},  {0.485214f, -0.400190f},  {0.459944f, 0.659780f},
    {-0.669362f, -0.473556f}, {-0.275308f, 0.005646f}};

/// A room corner seen from the origin (90 degrees): the floor y = -2 below,
/// the wall z = -10 behind, nothing above row 56 (z = 0).
struct Corner {
  // Parallel arrays, row by row from the bottom, indexed y * kSize + x. That is the order in which
  // GL takes texture rows, so frame() uploads them unchanged.
  std::vector<V3> positions, normals;
  Corner() {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const float u = (float(x) + 0.5f) / kSize * 2 - 1, v = (float(y) + 0.5f) / kSize * 2 - 1;
        // Left unnormalised with z = -1, so that multiplying by t gives a point at depth z = -t.
        const V3 ray(u, v, -1.0f);
        // A position of zero marks the background; occlusion() recognises it by z == 0.
        if (y >= 56) {
          positions.emplace_back(0.0f, 0.0f, 0.0f);
          normals.emplace_back(0.0f, 0.0f, 1.0f);
        } else if (v < 0 && -2.0f / v < 10.0f) {
          // The factor brings y to exactly -2. For v = -0.5 it is 4, so the point lies at z = -4.
          // From v = -0.2 upwards the factor would reach 10, and the wall is hit first.
          positions.push_back(ray * (-2.0f / v));
          normals.emplace_back(0.0f, 1.0f, 0.0f);
        } else {
          positions.push_back(ray * 10.0f);
          normals.emplace_back(0.0f, 0.0f, 1.0f);
        }
      }
  }
  // Nearest texel with the coordinates clamped to the edge: s = 1 gives column kSize, which
  // becomes kSize - 1, and a negative s gives column 0.
  V3 texel(float s, float t) const {
    const int x = std::clamp(int(std::floor(s * kSize)), 0, kSize - 1), y = std::clamp(int(std::floor(t * kSize)), 0, kSize - 1);
    return positions[std::size_t(y * kSize + x)];
  }
  /// The occlusion program at pixel (x, y).
  float occlusion(int x, int y, float radius, float intensity, float scale, float bias, float unit) const {
    const V3 p = positions[std::size_t(y * kSize + x)];
    // Only the pixel itself is tested. A sample that lands on a background texel is still used, as
    // the point (0, 0, 0).
    if (p[2] == 0) return 0.0f;
    V3 n = normals[std::size_t(y * kSize + x)];
    n.Normalize();
    // The products are meant to wrap, which unsigned arithmetic defines as modulo 2^32. The seed
    // has to equal the shader's bit for bit, or the pattern would be turned by another angle.
    const std::uint32_t s0 = std::uint32_t(x) * 3735928559u + 195951310u;
    const std::uint32_t s1 = std::uint32_t(y) * 195951310u + 3735928559u;
    std::uint32_t seed = std::rotl(s0, 16) ^ s1;
    seed = seed * 1664525u + 1013904223u;
    // Scales the seed to 0..1 and then to a full turn: a seed of 2147483648 gives 0.5, which is
    // half a turn.
    const float angle = float(seed) * 2.32830644e-10f * 6.28318531f;
    const float c = std::cos(angle), s = std::sin(angle);
    const float rad = std::max(1.0f, radius * unit / p[2]);
    const float tx = (float(x) + 0.5f) / kSize, ty = (float(y) + 0.5f) / kSize;
    float sum = 0;
    for (const auto& o : kPattern) {
      const float ox = c * o[0] - s * o[1], oy = s * o[0] + c * o[1];
      const V3 diff = texel(tx + ox * rad / kSize, ty + oy * rad / kSize) - p;
      const float dist = diff.Length();
      // The sample fell on the point itself, and dividing by its length would give NaN. It adds
      // nothing but still counts in the 14.
      if (dist < 1e-6f) continue;
      const float d = dist * scale / unit;
      // On a flat surface the dot product is 0, so the bias pushes it below zero and it is cut
      // off. With a dot product of 1, bias 0.1, distance 1, scale 2 and unit 1, the sample adds
      // 0.9 / 3 = 0.3.
      sum += std::max(0.0f, n.Dot(diff / dist) - bias) * (1.0f / (1.0f + d));
    }
    // Seven samples of 0.3 at intensity 3 give 2.1 / 14 * 3 = 0.45; larger results stop at 1.
    return std::min(1.0f, sum / 14.0f * intensity);
  }
};

/// The compose programs on one channel.
float composePlain(float c, float a) { return c * (1 - a); }
// Works on a 0..255 scale and blends a multiply (M) with a screen (T), weighted by the colour
// itself. No occlusion gives B = 127.5, which is nearly neutral but not quite: c = 0.8 comes out
// as about 0.803.
float composeInlay(float c, float a) {
  // Approximates x * y / 255, with the last division by 256 left to the caller; mul does it at
  // once, the return line in its final factor.
  const auto mulRaw = [](float x, float y) {
    const float u = x * y + 128.0f;
    return u / 256.0f + u;
  };
  const auto mul = [&](float x, float y) { return mulRaw(x, y) / 256.0f; };
  const float A = c * 255.0f, B = (1 - a) / 2 * 255.0f;
  const float M = mul(A, B), T = 255.0f - mul(255.0f - A, 255.0f - B);
  // The factor is about 1 / (256 * 255): it makes up for the division mulRaw leaves out and
  // returns the result to 0..1.
  return (mulRaw(255.0f - A, M) + mulRaw(A, T)) * 0.0000153186328125f;
}

/// Adds a fourth source, as the plug-in's display does.
class FourSourcePass : public qz::FX::SSAOPass {
public:
  explicit FourSourcePass(GLuint table) : qz::FX::SSAOPass("ssao4", false), mTable(table) {}
  // The base class has to add its sources first. The table then comes fourth, at the index the
  // fetch below uses.
  void initLightingData(std::vector<qz::LightingDataSource>& sources) override {
    qz::FX::SSAOPass::initLightingData(sources);
    qz::LightingDataSource table;
    table.mDescriptors = {{"MaterialTable", "r"}};
    sources.push_back(table);
  }
  void fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) override {
    qz::FX::SSAOPass::fetchLightingDataTextures(sources);
    // Index 3 holds only as long as the base pass adds exactly three sources.
    sources[3].mTextureId = mTable;
    sources[3].mWidth = sources[3].mHeight = 1;
  }
  // Borrowed: the pass never deletes it, so the texture must outlive the pass.
  GLuint mTable;
};

class SSAO : public qztest::PostEffectTest {
protected:
  // The pipeline and the passes it owns have to go while the base fixture still has its renderer.
  void TearDown() override {
    mPipeline.reset();
    qztest::PostEffectTest::TearDown();
  }
  // Hands the pass to a new pipeline. The assignment destroys the previous pipeline together with
  // its pass, so a pointer to an earlier pass is dead after this call.
  void build(qz::FX::SSAOPass* pass) {
    mPass = pass;
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    // Placed ahead of the tested pass, so that the G-buffer textures are described before it asks
    // for them.
    configuration.pushPass(new qztest::GBufferDescriptorSource({"GB_NORMAL", "GB_ID"}));
    configuration.pushPass(pass);
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
  }
  /// The corner's textures, the incoming image in one colour, one frame;
  /// the result.
  std::vector<float> frame(const std::array<float, 4>& color = {0.8f, 0.5f, 0.2f, 1.0f}) {
    std::vector<float> positions, normals, ids, image;
    for (std::size_t i = 0; i < mCorner.positions.size(); ++i) {
      // Three floats per texel here and four in the other lists, matching GL_RGB and GL_RGBA in
      // the uploads below.
      positions.insert(positions.end(), {mCorner.positions[i][0], mCorner.positions[i][1], mCorner.positions[i][2]});
      normals.insert(normals.end(), {mCorner.normals[i][0], mCorner.normals[i][1], mCorner.normals[i][2], 0.0f});
      ids.insert(ids.end(), {1.0f, 0.0f, 0.0f, 0.0f});
      image.insert(image.end(), color.begin(), color.end());
    }
    fillNamed("RECONSTRUCTED_DEPTH", floatDescriptor(qz::TM_STATIC, GL_RGB32F, GL_RGB), GL_RGB, positions);
    fillNamed("GB_NORMAL", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA), GL_RGBA, normals);
    fillNamed("GB_ID", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA), GL_RGBA, ids);
    // The pass reads the incoming image from this texture and leaves its result in it, so it has
    // to be filled again before each draw.
    fillNamed("OUT_TEXTURE", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA), GL_RGBA, image);
    mPipeline->draw(&mContext, true);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return readNamed("OUT_TEXTURE", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA));
  }
  Corner mCorner;
  qz::FX::SSAOPass* mPass = nullptr; // owned by the pipeline
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
};

TEST_F(SSAO, OcclusionAndCompositionsMatchTheCpuPorts) {
  build(new qz::FX::SSAOPass("ssao", false));
  mPass->setIntensity(3.0f);
  for (const bool inlay : {true, false}) {
    SCOPED_TRACE(inlay ? "inlay" : "plain");
    mPass->setIncrustationMode(inlay);
    const std::array<float, 4> color = {0.8f, 0.5f, 0.2f, 1.0f};
    const auto out = frame(color);
    int occluded = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const std::size_t i = std::size_t((y * kSize + x) * 4);
        // Intensity is the only one of these values the test sets on the pass; radius 5, scale 2,
        // bias 0.1 and unit 1 must agree with the pass's own defaults.
        const float a = mCorner.occlusion(x, y, 5.0f, 3.0f, 2.0f, 0.1f, 1.0f);
        occluded += a > 0.05f;
        for (int c = 0; c < 3; ++c) {
          const float composed = inlay ? composeInlay(color[std::size_t(c)], a) : composePlain(color[std::size_t(c)], a);
          ASSERT_NEAR(out[i + std::size_t(c)], composed, 3e-3f) << x << ", " << y << " channel " << c;
        }
        ASSERT_NEAR(out[i + 3], 1.0f, 1e-3f);
      }
    // The corner darkens, the open wall and the background do not.
    EXPECT_GT(occluded, 20);
    // Within a step of the 16-bit output there.
    const std::size_t background = std::size_t((60 * kSize + 30) * 4);
    // Row 60 is background, where occlusion is 0. Plain composition returns the colour itself,
    // while inlay shifts it slightly, so its expected value is computed too.
    EXPECT_NEAR(out[background], inlay ? composeInlay(color[0], 0.0f) : color[0], 5e-4f);
  }
  // The loop ended in plain mode, so the plain program is the one asked for its uniform.
  EXPECT_EQ(qztest::PostEffectTest::uniformOf(mPass->getShader(false), "Opacity"), 1.0f);
}

TEST_F(SSAO, OpacityMixesTheCompositionIn) {
  build(new qz::FX::SSAOPass("ssao", false));
  mPass->setIncrustationMode(false);
  // On white the plain composition gives 1 - a, so any occlusion shows as a value below 1.
  const auto full = frame({1.0f, 1.0f, 1.0f, 1.0f});
  mPass->setOpacity(0);
  const auto none = frame({1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_EQ(qztest::PostEffectTest::uniformOf(mPass->getShader(false), "Opacity"), 0.0f);
  // Exact equality is possible because 1.0 has an exact 16-bit float form. The count covers alpha
  // as well.
  EXPECT_EQ(std::count(none.begin(), none.end(), 1.0f), std::ptrdiff_t(none.size()));
  EXPECT_LT(std::count(full.begin(), full.end(), 1.0f), std::ptrdiff_t(full.size()));
}

TEST_F(SSAO, KeysFollowScreenshotModeAndSources) {
  // A key joins the names and channels of the sources in their order, then the incoming image;
  // Inlay and ScreenshotMode follow in that order.
  const std::string description = "NormalrgbInstanceIDrgbReconstructedDepthrgb", incoming = "OutTexturergba";
  GLuint table = 0;
  glGenTextures(1, &table);
  glBindTexture(GL_TEXTURE_2D, table);
  const float one = 1.0f;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 1, 1, 0, GL_RED, GL_FLOAT, &one);
  glBindTexture(GL_TEXTURE_2D, 0);
  struct Case {
    const char* what;
    qz::FX::SSAOPass* pass;
    std::string key;
    bool screenshotDefine;
  };
  // Each pass is allocated here and owned by the pipeline once build() has taken it.
  const Case cases[] = {
      {"plain", new qz::FX::SSAOPass("ssao", false), "SSAO" + description + incoming, false},
      {"screenshot", new qz::FX::SSAOPass("ssao", true), "SSAO" + description + incoming, true},
      {"four sources", new FourSourcePass(table), "SSAO" + description + "MaterialTabler" + incoming, false},
  };
  std::vector<const qz::qzShader*> programs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.pass);
    frame();
    const std::string mode = c.screenshotDefine ? "ScreenshotMode" : "";
    for (const bool inlay : {true, false}) {
      SCOPED_TRACE(inlay ? "inlay" : "plain");
      const qz::qzShader* program = mPass->getShader(inlay);
      ASSERT_NE(program, nullptr);
      EXPECT_EQ(program, mRenderer->getShaderManager()->get(c.key + (inlay ? "Inlay" : "") + mode));
      const std::string& source = program->getFragmentSource();
      EXPECT_EQ(source.find("#define SCREENSHOT_HD_MODE\n") != std::string::npos, c.screenshotDefine);
      EXPECT_EQ(source.find("#define INCRUSTATION_MODE\n") != std::string::npos, inlay);
      // Three cases in two modes must give six different programs; a key that left out a source or
      // a mode would return one already in the list.
      EXPECT_EQ(std::find(programs.begin(), programs.end(), program), programs.end());
      programs.push_back(program);
    }
  }
  // The last pass still refers to the table, so the pipeline goes before the texture is deleted.
  mPipeline.reset();
  glDeleteTextures(1, &table);
}

TEST_F(SSAO, TheOcclusionIsRoundedAsASixteenBitFloatTargetRoundsIt) {
  // The composition reads the value as the occlusion image, a 16-bit float
  // target, held it when it was drawn apart. Every 16-bit float of 0 to 1
  // (subnormals too), the point half way to the next (a tie) and a float
  // step either side of it, through the target and through the programs'
  // own rounding (packHalf2x16's rounding to the nearest fails 23,040 of
  // them here).
  std::vector<std::uint32_t> values;
  // Decodes the bits of a 16-bit float. Below 0x400 it is subnormal, h * 2^-24; otherwise the top
  // bits are the exponent plus 15, so 0x3800 gives 0.5 and 0x3C00 gives 1.
  const auto half = [](int h) { return h < 0x400 ? std::ldexp(float(h), -24) : std::ldexp(1.0f + float(h & 0x3FF) / 1024.0f, (h >> 10) - 15); };
  for (int h = 0; h < 0x3C00; ++h) {
    // At the last h, half(h + 1) is exactly 1. The middle is exact too, since a 32-bit float has
    // bits to spare, so it is a true tie.
    const float low = half(h), middle = (low + half(h + 1)) / 2.0f;
    for (const float v : {low, middle, std::nextafter(middle, 0.0f), std::nextafter(middle, 2.0f)})
      values.push_back(std::bit_cast<std::uint32_t>(v));
  }
  values.push_back(std::bit_cast<std::uint32_t>(1.0f));
  // Rounds up to whole rows: 15360 * 4 + 1 = 61441 values need 241 rows of 256. The padding is the
  // bit pattern of 0.0, a valid input as well.
  const int width = 256, height = int(values.size() + width - 1) / width;
  values.resize(std::size_t(width) * std::size_t(height), 0u);

  std::ifstream file(qz::qzSystemUtils::GetProgramFolder() + "resources/shaders/FX/PostProcess/SSAO/composeSSAO.inc");
  const std::string compose((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the string empty and stops the test here, before a
  // shader is built from it.
  ASSERT_NE(compose.find("ssaoStored"), std::string::npos);
  qz::qzShader* program = sourceShader(
      "rounding", "#version 330 compatibility\nin vec3 vertexPosition;\nvoid main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
      "#version 330 compatibility\n" + compose +
          "uniform usampler2D uValues;\nlayout(location = 0) out vec4 target;\nlayout(location = 1) out vec4 stored;\n"
          "void main() {\n  float v = uintBitsToFloat(texelFetch(uValues, ivec2(gl_FragCoord.xy), 0).r);\n"
          "  target = vec4(v);\n  stored = vec4(ssaoStored(v));\n}\n");
  GLuint textures[3] = {0, 0, 0}, framebuffer = 0;
  glGenTextures(3, textures);
  // The input is an integer texture so that its bits reach the shader unconverted. The two targets
  // get the same value, one rounded by the 16-bit format, the other by ssaoStored and kept in 32
  // bits.
  const GLenum formats[3] = {GL_R32UI, GL_RGBA16F, GL_RGBA32F};
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    // The textures have a single level and the default minifying filter expects mipmaps; integer
    // textures also permit no linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (i == 0)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, width, height, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, values.data());
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GLint(formats[i]), width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  }
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[2], 0);
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  glDrawBuffers(2, buffers);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  // The viewport matches the textures, so each fragment's gl_FragCoord picks the texel of its own
  // value. The usual size is put back at the end.
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  shaders().use(program);
  shaders().activateCurrent();
  program->setSampler(0, "uValues", GL_TEXTURE_2D, textures[0]);
  mRenderer->drawFullScreenTextureQuad(&mContext);
  shaders().desactivateCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::vector<std::vector<float>> read(2, std::vector<float>(values.size() * 4));
  // Reading back as 32-bit floats widens the 16-bit target without loss, so both results can be
  // compared bit by bit.
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures[i + 1]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read[std::size_t(i)].data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(3, textures);
  glEnable(GL_DEPTH_TEST);
  glViewport(0, 0, kSize, kSize);
  // Counts all differing values but reports only the first five. Red is enough, as the shader
  // writes one value to all four channels, and comparing bits also tells 0 from -0.
  int differ = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (std::bit_cast<std::uint32_t>(read[0][4 * i]) != std::bit_cast<std::uint32_t>(read[1][4 * i]) && differ++ < 5)
      ADD_FAILURE() << std::bit_cast<float>(values[i]) << ": the target holds " << read[0][4 * i]
                    << ", the programs' rounding gives " << read[1][4 * i];
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
