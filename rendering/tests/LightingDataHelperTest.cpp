// The GLSL the lighting data helper writes for a pass's inputs, its change
// detection, and the code compiled into a real shader that reads a bound
// texture through the generated macros.

#include "RendererTestSupport.h"

#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

namespace {

using qz::LightingDataSource;
using qz::qzLightingDataHelper;

// Builds lists of texture sources and checks the text the helper derives from them: sampler
// declarations, one macro for each descriptor that is taken, and zero macros for the listed names
// without a source. The first three tests compare strings and return values. The last one feeds
// the same text to the shader manager, binds the texture and reads a pixel back. The code has to
// be computed before the getters or the binding calls mean anything, and enabling and disabling
// must start from the same texture unit.
LightingDataSource source(std::uint32_t texture, std::vector<LightingDataSource::Descriptor> descriptors) {
  LightingDataSource s;
  s.mTextureId = texture;
  s.mWidth = 64;
  s.mHeight = 32;
  s.mDescriptors = std::move(descriptors);
  return s;
}

// The order is part of the check: the first test appends these entries by index and compares the
// whole string, so moving one breaks the index list there. Index 1 is getDepth and index 3 is
// getNormal.
const std::string kZeroDefaults[] = {
    "#define getColor(pTexCoord) (vec3(0.0,0.0,0.0))\n",
    "#define getDepth(pTexCoord) (float(0.0))\n",
    "#define getFlags(pTexCoord) (float(0.0))\n",
    "#define getNormal(pTexCoord) (vec3(0.0,0.0,0.0))\n",
    "#define getOutTexture(pTexCoord) (vec4(0.0,0.0,0.0,0.0))\n",
    "#define getReconstructedDepth(pTexCoord) (vec3(0.0,0.0,0.0))\n",
    "#define getSI(pTexCoord) (float(0.0))\n",
    "#define getShininess(pTexCoord) (float(0.0))\n",
    "#define getSpecular(pTexCoord) (vec3(0.0,0.0,0.0))\n",
};

TEST(LightingDataHelper, NormalAndDepthSourcesGiveTheirMacrosAndZeroDefaultsForTheRest) {
  qzLightingDataHelper helper;
  ASSERT_TRUE(helper.computeShaderCodeFromLightingData({source(7, {{"Normal", "rgb"}, {"Depth", "a"}})}));
  EXPECT_EQ(helper.getLightDataDeclareShaderCode(), "uniform sampler2D LightingTexture0;");
  // Names and channels are joined without a separator or the texture id, which is why a new id
  // alone later counts as no change.
  EXPECT_EQ(helper.getLightDataDescription(), "NormalrgbDeptha");
  std::string expected = "#define getNormal(pTexCoord) (texture(LightingTexture0, pTexCoord).rgb)\n"
                         "#define getDepth(pTexCoord) (texture(LightingTexture0, pTexCoord).a)\n";
  // Indices 1 and 3 are left out because the source supplies depth and normal; the defaults follow
  // the real macros.
  for (const int i : {0, 2, 4, 5, 6, 7, 8}) expected += kZeroDefaults[i];
  EXPECT_EQ(helper.getLightDataShaderCode(), expected);

  std::string text = "head\n";
  helper.addLightingDataShaderCommands(text);
  // The commands are appended, so the text already there stays in front. LIGHTING_DATA is defined
  // last and switches on the #ifdef blocks of a shader.
  EXPECT_EQ(text, "head\n#replace(LIGHTING_DATA_DECLARE_INTERFACE,uniform sampler2D LightingTexture0;)\n" + expected +
                      "#define LIGHTING_DATA\n");
}

TEST(LightingDataHelper, DescriptorsAreDroppedOrAddedByTheirChannelCount) {
  // Both lists hold substrings: each entry of present must occur in the generated text, and no
  // entry of absent may.
  struct Case {
    const char* name;
    std::vector<LightingDataSource> sources;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"a two-channel depth is dropped",
       {source(3, {{"Depth", "rg"}})},
       {"#define getDepth(pTexCoord) (float(0.0))\n"},
       {"LightingTexture0, pTexCoord).rg"}},
      {"a name outside the list gets its own macro",
       {source(3, {{"InstanceID", "rgb"}})},
       {"#define getInstanceID(pTexCoord) (texture(LightingTexture0, pTexCoord).rgb)\n",
        "#define getNormal(pTexCoord) (vec3(0.0,0.0,0.0))\n"},
       {}},
      {"the out texture reads through getIn",
       {source(3, {{"OutTexture", "rgba"}})},
       {"#define getIn(pTexCoord) (texture(LightingTexture0, pTexCoord).rgba)\n",
        "#define getInOffset(pTexCoord, pOffset) (texture2DLodOffset(LightingTexture0, pTexCoord, 0.0, "
        "pOffset).rgba)\n",
        "#define getInTexel(pPixel) (texelFetch(LightingTexture0, pPixel, 0).rgba)\n"},
       {"getOutTexture"}},
      {"samplers are numbered by source position",
       {source(0, {{"Color", "rgb"}}), source(9, {{"Specular", "rgb"}})},
       {"#define getSpecular(pTexCoord) (texture(LightingTexture1, pTexCoord).rgb)\n",
        "#define getColor(pTexCoord) (vec3(0.0,0.0,0.0))\n"},
       {"LightingTexture0"}},
  };
  for (const Case& c : cases) {
    // A fresh helper for each case, since the return value tells of a change against what the
    // helper held before.
    qzLightingDataHelper helper;
    ASSERT_TRUE(helper.computeShaderCodeFromLightingData(c.sources)) << c.name;
    // Declarations and macros are searched together, so the absence of LightingTexture0 in the
    // last case covers its uniform as well as its use.
    const std::string all = helper.getLightDataDeclareShaderCode() + helper.getLightDataShaderCode();
    for (const std::string& text : c.present) EXPECT_NE(all.find(text), std::string::npos) << c.name << ": " << text;
    for (const std::string& text : c.absent) EXPECT_EQ(all.find(text), std::string::npos) << c.name << ": " << text;
  }
  EXPECT_EQ(qzLightingDataHelper::DescriptorToShaderCode(5), "");
}

TEST(LightingDataHelper, CodeIsMadeAgainOnlyWhenTheDescriptionChanges) {
  qzLightingDataHelper helper;
  const std::vector<LightingDataSource> sources = {source(3, {{"Normal", "rgb"}})};
  ASSERT_TRUE(helper.computeShaderCodeFromLightingData(sources));
  const std::string code = helper.getLightDataShaderCode();
  EXPECT_FALSE(helper.computeShaderCodeFromLightingData(sources)) << "the same sources";
  // False means that nothing was generated, not that the call failed: the id went from 3 to 8 but
  // the names and channels are the same.
  EXPECT_FALSE(helper.computeShaderCodeFromLightingData({source(8, {{"Normal", "rgb"}})})) << "only a new id";
  EXPECT_EQ(helper.getSources().front().mTextureId, 8u) << "the new id is kept for the binding";
  EXPECT_TRUE(helper.computeShaderCodeFromLightingData({source(0, {}), source(8, {{"Normal", "rgb"}})}))
      << "the textured source moved: its sampler number changes";
  // An empty list clears the sources but keeps the last text, which still names LightingTexture1
  // from the call before.
  EXPECT_FALSE(helper.computeShaderCodeFromLightingData({}));
  EXPECT_TRUE(helper.getSources().empty());
  EXPECT_NE(helper.getLightDataShaderCode().find("LightingTexture1"), std::string::npos) << "the code stays";

  qzLightingDataHelper sized;
  // Set before the code is computed, because the size uniforms and size macros are part of the
  // generated text.
  sized.sendTextureStorageSize(true);
  ASSERT_TRUE(sized.computeShaderCodeFromLightingData({source(3, {{"Normal", "rgb"}})}));
  EXPECT_EQ(sized.getLightDataDeclareShaderCode(),
            "uniform sampler2D LightingTexture0;uniform vec2 LightingTexture0Size;");
  EXPECT_NE(sized.getLightDataShaderCode().find("#define getNormalSize() (LightingTexture0Size)\n"), std::string::npos);
  EXPECT_NE(sized.getLightDataShaderCode().find("#define getDepthSize() (vec2(0.,0.))\n"), std::string::npos);
  EXPECT_EQ(code.find("Size"), std::string::npos);
}

using LightingDataShader = qztest::RendererTest;

TEST_F(LightingDataShader, AShaderBuiltWithTheCodeReadsTheBoundTextureThroughTheMacros) {
  // A full-screen pass whose colour is the normal read from the input.
  const std::string vertex = "#version 330 compatibility\nin vec3 vertexPosition;\nin vec2 vertexTCoord0;\n"
                             "out vec2 uv;\nvoid main() { uv = vertexTCoord0; "
                             "gl_Position = vec4(vertexPosition.xy, 0.0, 1.0); }\n";
  const std::string fragment = "#version 330 compatibility\n#ifdef LIGHTING_DATA\nLIGHTING_DATA_DECLARE_INTERFACE\n#endif\n"
                               "in vec2 uv;\n"
                               "out vec4 color;\nvoid main() {\n#ifdef LIGHTING_DATA\n"
                               "  color = vec4(getNormal(uv).rg, 1.0 - getDepth(uv), 1.0);\n#else\n"
                               "  color = vec4(1.0);\n#endif\n}\n";
  // The base shader compiles without the macros and then paints white. A derived shader that
  // missed the commands would therefore show red and blue at 255 instead of 0.
  ASSERT_NE(catalogueShader("LightingBase", vertex, fragment), nullptr);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Read as a normal this is (0, 1, 0), and its alpha gives a depth of 1. The shader writes
  // (normal.r, normal.g, 1 - depth), so the expected pixel is 0, 255, 0.
  const unsigned char texel[4] = {0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  // The default minification filter needs mipmaps. With level 0 alone the texture would be
  // incomplete and would not return its texel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

  // An untextured source first: the samplers are LightingTexture1 and 2.
  qzLightingDataHelper helper;
  ASSERT_TRUE(helper.computeShaderCodeFromLightingData(
      {source(0, {}), source(texture, {{"Normal", "rgb"}}), source(texture, {{"Depth", "a"}})}));
  std::string code;
  helper.addLightingDataShaderCommands(code);
  qz::qzShader* derived = shaders().createShader("LightingDerived", "LightingBase", code, 0);
  ASSERT_NE(derived, nullptr);
  ASSERT_TRUE(derived->hasProgram());
  EXPECT_GE(derived->getUniformLocation("LightingTexture1"), 0);
  EXPECT_GE(derived->getUniformLocation("LightingTexture2"), 0);

  // The program has to be current before the sampler uniforms are set.
  shaders().use(derived);
  shaders().activateCurrent();
  // Passed by reference and advanced by one for each textured source: LightingTexture1 gets unit
  // 2, LightingTexture2 gets unit 3, and 4 is the next free one.
  std::uint32_t unit = 2;
  helper.enableLightingDataUniforms(&shaders(), unit);
  EXPECT_EQ(unit, 4u) << "two textured sources present in the shader";
  GLint sampler = -1;
  glGetUniformiv(derived->getProgram(), derived->getUniformLocation("LightingTexture2"), &sampler);
  EXPECT_EQ(sampler, 3);
  qz::qzOpenGLPassRenderingContext context;
  context.mShaderMgr = &shaders();
  glDisable(GL_DEPTH_TEST);
  mRenderer->drawFullScreenTextureQuad(&context);
  const auto pixel = qztest::GLTestContext::readPixel(10, 10);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255) << "the normal's green channel";
  EXPECT_EQ(pixel[2], 0) << "1 - depth";
  // Release counts from the same first unit, otherwise it would unbind other units than the ones
  // bound above.
  std::uint32_t release = 2;
  helper.disableLightingDataUniforms(release);
  EXPECT_EQ(release, 4u);
  // The 2D binding is queried for the active unit, so unit 3 is selected first and unit 0 is
  // restored afterwards.
  glActiveTexture(GL_TEXTURE3);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0) << "the same units are released";
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
