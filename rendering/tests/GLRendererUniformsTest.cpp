// Uniforms the GL renderer sends, read back from a real program: texture
// samplers with their amounts, tiling and offsets (plain, mix and falloff
// textures), materials, matrices and cut-plane flags, cut-plane arrays, and
// the light batches with their package.

#include "RendererTestSupport.h"

#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/TextureID.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzGeometry.h>

#include <Wm4/Math.h>

namespace {

using qz::qzTexture;
using qztest::RendererTest;

// Each uniform feeds gl_Position because a linker drops the ones that don't affect an output, and
// getUniformLocation would then give -1. The product is there to keep the four matrices and
// CameraPos active; the tests read the uniforms back and draw nothing with this stage.
const std::string kVertex = "#version 330 compatibility\nin vec3 vertexPosition;\n"
                            "uniform mat4 TransMatrix;\nuniform mat4 ViewMatrix;\nuniform mat4 WorldMatrix;\n"
                            "uniform mat4 InvTransViewMatrix;\nuniform vec3 CameraPos;\n"
                            "void main() { gl_Position = TransMatrix * ViewMatrix * WorldMatrix * "
                            "InvTransViewMatrix * vec4(vertexPosition + CameraPos, 1.0); }\n";

/// A fragment stage that keeps every listed uniform alive.
std::string fragmentUsing(const std::vector<std::string>& floats, const std::vector<std::string>& ints,
                          const std::vector<std::string>& others) {
  // The text is returned with main() still open. The caller appends the statements that use its
  // own declarations and then the closing brace; without that the shader does not compile.
  std::string text = "#version 330 compatibility\nout vec4 color;\n";
  for (const std::string& name : floats) text += "uniform float " + name + ";\n";
  for (const std::string& name : ints) text += "uniform int " + name + ";\n";
  // These entries are whole declarations, so vectors and arrays can be passed. They aren't added
  // to the sum, and the caller has to use them in the lines it appends or the linker may drop
  // them.
  for (const std::string& line : others) text += line + "\n";
  text += "void main() {\n  float sum = 0.0;\n";
  for (const std::string& name : floats) text += "  sum += " + name + ";\n";
  for (const std::string& name : ints) text += "  sum += float(" + name + ");\n";
  text += "  color = vec4(sum);\n";
  return text;
}

// Reads the value back from the program object itself, so the shader need not be the current one.
// A missing uniform fails the expectation here and leaves -12345 as the result, which keeps the
// caller's comparison from passing by accident.
std::int32_t intUniform(const qz::qzShader& shader, const std::string& name) {
  GLint value = -12345;
  const std::int32_t location = shader.getUniformLocation(name);
  EXPECT_GE(location, 0) << name;
  if (location >= 0) glGetUniformiv(shader.getProgram(), location, &value);
  return value;
}

std::vector<float> floatUniform(const qz::qzShader& shader, const std::string& name, int count = 1) {
  // GL writes as many floats as the uniform's type has, whatever count says, so the buffer has
  // room for a mat4, the largest type read here. The cut to count comes after the read. A vec3
  // read with count 3 gives three values, and a missing uniform gives -12345 in each.
  std::vector<float> values(16, -12345.0f);
  const std::int32_t location = shader.getUniformLocation(name);
  EXPECT_GE(location, 0) << name;
  if (location >= 0) glGetUniformfv(shader.getProgram(), location, values.data());
  values.resize(std::size_t(count));
  return values;
}

// Makes textures that have real GL names but no image data, which is enough for binding and for
// sampler uniforms. The fixture records names and physical ids in the order of creation, and
// TearDown gives them back.
class GLRendererUniforms : public RendererTest {
protected:
  /// A texture of the base type (and sub role) bound to a GL texture name.
  qz::qzPointer<qzTexture> texture(std::int32_t base, std::int32_t role = 0, float amount = 0.25f) {
    qz::qzPointer<qzTexture> t(new qzTexture());
    bindTo(*t, base, role, amount);
    return t;
  }
  void bindTo(qzTexture& t, std::int32_t base, std::int32_t role, float amount) {
    t.setBaseTexType(base);
    // Role 0 stands for a plain texture and leaves the sub type as constructed. The maps inside a
    // mix or falloff texture pass their role, which picks the sampler name, such as
    // SELF_ILLUM_MixFirstMap.
    if (role) t.setSubTexType(role);
    t.SetAmount(amount);
    // Tiling and offset are the same for every texture made here, so a test can expect 3 and (0.5,
    // 0.125) under whichever uniform name a texture is sent.
    t.setTiling(3);
    t.SetUVOffset(Wm4::Vector2<float>(0.5f, 0.125f));
    GLuint name = 0;
    glGenTextures(1, &name);
    // glGenTextures just reserves a name. The first bind turns it into a 2D texture object, which
    // the renderer can then bind on its unit.
    glBindTexture(GL_TEXTURE_2D, name);
    t.setPhysicalId(new qz::qzPhysicalTextureId());
    // The callback is what release() later runs, so the test's textures go the same way as those
    // of the renderer. The TextureID carries the GL name to it.
    t.GetPhysicalId()->onLoad([](qz::qzBindable* b) { qz::qzGLRenderer::ReleaseTexture(b); },
                              new qz::TextureID(name));
    mNames.push_back(name);
    mPhysical.push_back(t.GetPhysicalId());
  }
  void TearDown() override {
    // Released through the renderer, which deletes the names and identifiers.
    for (auto& physical : mPhysical) physical->release();
    // The base fixture is torn down last, so that the releases above still run with the test's
    // renderer and GL context in place.
    RendererTest::TearDown();
  }
  // In order of creation: the first call of texture() in a test gives mNames[0].
  std::vector<GLuint> mNames;
  // Holds a reference to each physical id, so TearDown can release it even when the texture that
  // used it has already gone.
  std::vector<qz::qzPointer<qz::qzPhysicalTextureId>> mPhysical;
};

TEST_F(GLRendererUniforms, TexturesSetTheirSamplersAmountsTilingAndOffsetsFromTheGivenUnit) {
  const std::vector<std::string> floats = {"DiffAmount",          "DiffuseTiling",        "ReflecAmount",
                                           "SIAmount",            "SELF_ILLUM_MixAmount", "BumpAmount",
                                           "BUMP_FalloffAmount1", "BUMP_FalloffAmount2"};
  const std::vector<std::string> ints = {"DiffuseMap",         "ReflectionMap",    "SELF_ILLUM_MixFirstMap",
                                         "SELF_ILLUM_MixSecondMap", "SELF_ILLUM_MixCache", "BUMP_FalloffFirstMap"};
  const std::vector<std::string> others = {
      "uniform vec2 UVOffset;", "uniform vec3 SELF_ILLUM_MixColor1;", "uniform vec3 BUMP_FalloffColor2;",
      "uniform vec2 SELF_ILLUM_MixUVOffsetFirst;"};
  std::string fragment = fragmentUsing(floats, ints, others);
  // The two vec2 uniforms fill one vec4 and the two colours share another, which makes all four
  // declarations active. The last brace closes the main() that fragmentUsing left open.
  fragment += "  color += vec4(UVOffset, SELF_ILLUM_MixUVOffsetFirst) + vec4(SELF_ILLUM_MixColor1 + "
              "BUMP_FalloffColor2, 0.0);\n}\n";
  qz::qzShader* shader = sourceShader("textures", kVertex, fragment);
  // EnableTextures is given no shader, so its uniforms go to the current one. The program has to
  // be chosen and activated before that call.
  shaders().use(shader);
  shaders().activateCurrent();

  qz::qzPointer<qz::qzTextureState> state(new qz::qzTextureState());
  // The pointer returned by texture() ends with the statement; from here the state's own reference
  // keeps the texture alive.
  state->addTexture(texture(qzTexture::DIFFUSE).get());
  // An empty slot must be skipped without using up a unit: the reflection map after it is expected
  // on unit 4, directly behind the diffuse map on 3.
  state->addTexture(nullptr);
  state->addTexture(texture(qzTexture::REFLECTION).get());
  qz::qzPointer<qz::qzMixTexture> mix(new qz::qzMixTexture());
  mix->setBaseTexType(qzTexture::SELF_ILLUM);
  mix->setCompoundType(qzTexture::CT_MIX);
  // A mix texture has two separate amounts. This one is the strength of the whole texture and
  // arrives as SIAmount, while the 0.375 below is the blend between its maps and arrives as
  // SELF_ILLUM_MixAmount.
  mix->SetAmount(0.75f);
  mix->getMixAmount() = 0.375f;
  mix->getColor1() = Wm4::ColorRGB(0.1f, 0.2f, 0.3f);
  mix->getMap1() = texture(qzTexture::SELF_ILLUM, qzTexture::MIX_FIRST);
  mix->getMap2() = texture(qzTexture::SELF_ILLUM, qzTexture::MIX_SECOND);
  mix->getMixMap() = texture(qzTexture::SELF_ILLUM, qzTexture::MIX_CACHE);
  state->addTexture(mix.get());
  qz::qzPointer<qz::qzFalloffTexture> falloff(new qz::qzFalloffTexture());
  falloff->setBaseTexType(qzTexture::BUMP);
  falloff->setCompoundType(qzTexture::CT_FALLOFF);
  falloff->getFalloffAmount1() = 0.5f;
  // Set to a value other than zero on purpose, while no second map is given. The renderer has to
  // send 0 instead of this 0.9, though the second colour still goes out as set.
  falloff->getFalloffAmount2() = 0.9f;
  falloff->getColor2() = Wm4::ColorRGB(1.0f, 0.0f, 0.5f);
  falloff->getMap1() = texture(qzTexture::BUMP, qzTexture::FALLOFF_FIRST);
  state->addTexture(falloff.get());

  // The unit is both input and output: it names the first free unit and comes back as the next
  // free one. Starting at 3 shows that the samplers count from the given unit and not from 0.
  std::uint32_t unit = 3;
  qz::qzGLRenderer::EnableTextures(state.get(), unit);
  EXPECT_EQ(unit, 3u + 2u + 3u + 1u) << "diffuse, reflection, three mix maps, one falloff map";

  // Units follow the order in the state: diffuse 3, reflection 4, the mix texture's first, second
  // and cache maps 5, 6 and 7, and the falloff map 8.
  EXPECT_EQ(intUniform(*shader, "DiffuseMap"), 3);
  EXPECT_EQ(floatUniform(*shader, "DiffAmount")[0], 0.25f);
  EXPECT_EQ(floatUniform(*shader, "DiffuseTiling")[0], 3.0f);
  EXPECT_EQ(floatUniform(*shader, "UVOffset", 2), (std::vector<float>{0.5f, 0.125f}));
  EXPECT_EQ(intUniform(*shader, "ReflectionMap"), 4);
  EXPECT_EQ(floatUniform(*shader, "ReflecAmount")[0], 0.25f);
  EXPECT_EQ(floatUniform(*shader, "SIAmount")[0], 0.75f);
  EXPECT_EQ(floatUniform(*shader, "SELF_ILLUM_MixAmount")[0], 0.375f);
  EXPECT_EQ(floatUniform(*shader, "SELF_ILLUM_MixColor1", 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(intUniform(*shader, "SELF_ILLUM_MixFirstMap"), 5);
  EXPECT_EQ(intUniform(*shader, "SELF_ILLUM_MixSecondMap"), 6);
  EXPECT_EQ(intUniform(*shader, "SELF_ILLUM_MixCache"), 7);
  EXPECT_EQ(floatUniform(*shader, "SELF_ILLUM_MixUVOffsetFirst", 2), (std::vector<float>{0.5f, 0.125f}));
  EXPECT_EQ(intUniform(*shader, "BUMP_FalloffFirstMap"), 8);
  EXPECT_EQ(floatUniform(*shader, "BUMP_FalloffAmount1")[0], 0.5f);
  EXPECT_EQ(floatUniform(*shader, "BUMP_FalloffAmount2")[0], 0.0f) << "no second map, no second amount";
  EXPECT_EQ(floatUniform(*shader, "BUMP_FalloffColor2", 3), (std::vector<float>{1.0f, 0.0f, 0.5f}));
  EXPECT_EQ(floatUniform(*shader, "DiffAmount")[0], 0.25f);

  // GL_TEXTURE_BINDING_2D answers for the active unit, so unit 3 is selected before the query.
  // Unit 0 is made active again afterwards.
  glActiveTexture(GL_TEXTURE3);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), mNames[0]) << "the diffuse texture is bound on its unit";
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererUniforms, TheClassicCallbackSendsMaterialMatricesAndExcludedCutPlanes) {
  std::string fragment = fragmentUsing({"glow", "VertexColorBlendAmount"}, {"ExcludedCutPlaneFlags"},
                                       {"uniform vec4 diffuseMat;", "uniform vec4 specularMat;",
                                        "uniform vec4 emissiveMat;"});
  // The three vec4 uniforms are summed into the output to keep them active, and the brace closes
  // main().
  fragment += "  color += diffuseMat + specularMat + emissiveMat;\n}\n";
  qz::qzShader* shader = sourceShader("classic", kVertex, fragment);
  shaders().use(shader);
  shaders().activateCurrent();

  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzPointer<qz::qzGeometry> mesh(
      new qz::qzGeometry(new qz::qzVertexBuffer(attributes, 3), new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32)));
  mesh->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
  mesh->setExcludedCutPlaneFlags(0x1);
  mesh->setVertexColorBlend(0.5f);
  // Carries the local translation into the world transform. The callback and the expected matrix
  // below both depend on the world transform, so this comes after the edit.
  mesh->UpdateGS(true);
  qz::qzCamera camera;
  camera.SetFrustum(60.0f, 1.0f, 0.5f, 20.0f);
  camera.setPerspective(true);
  // Rebuilds the view and projection from the frustum and the perspective flag set above. The same
  // matrices serve the callback, through the context, and the expected values.
  camera.updateMatrices();
  qz::qzOpenGLPassRenderingContext context;
  context.mShaderMgr = &shaders();
  context.setCamera(&camera);

  struct Case {
    bool material;
    std::vector<float> diffuse, specular;
    float glow;
  };
  // Without a material, defaults are expected: grey 0.5 with alpha 1, black specular, no glow.
  // With one, alpha travels in diffuse.w and shininess in specular.w. The case without a material
  // has to come first, because the material set in the second stays on the mesh.
  const Case cases[] = {{false, {0.5f, 0.5f, 0.5f, 1.0f}, {0, 0, 0, 0}, 0.0f},
                        {true, {0.25f, 0.5f, 0.75f, 0.5f}, {1.0f, 0.0f, 0.0f, 8.0f}, 1.0f}};
  // Mask 3 makes bits 0 and 1 the valid cut planes. It is static state of the renderer, so it
  // outlives this test unless it is set again.
  qz::qzGLRenderer::SetValidCutPlanesMask(3);
  for (const Case& c : cases) {
    if (c.material) {
      auto* material = new qz::qzMaterialState();
      material->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
      material->setAlpha(0.5f);
      material->setSpecular(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
      material->setShininess(8.0f);
      material->setGlow(true);
      mesh->setMaterialState(material, false);
    }
    std::uint32_t unit = 0;
    qz::qzGLRenderer::PreClassicPass(&context, mesh.get(), unit, nullptr);
    EXPECT_EQ(floatUniform(*shader, "diffuseMat", 4), c.diffuse);
    EXPECT_EQ(floatUniform(*shader, "specularMat", 4), c.specular);
    EXPECT_EQ(floatUniform(*shader, "glow")[0], c.glow);
  }
  // Widens the mask again so that the narrow one does not reach later tests. The uniform checked
  // next was sent during the loop and is not changed by this call.
  qz::qzGLRenderer::SetValidCutPlanesMask(0xFFFF);
  // ~3u is 0xFFFFFFFC, and the mesh's own flag 0x1 makes it 0xFFFFFFFD: bit 1 alone stays clear,
  // the one plane that is valid and not excluded. The uniform is a signed int and reads back as
  // -3, hence the cast.
  EXPECT_EQ(std::uint32_t(intUniform(*shader, "ExcludedCutPlaneFlags")), ~3u | 1u)
      << "bit 0 excluded, every bit from 2 up not valid";
  EXPECT_EQ(floatUniform(*shader, "VertexColorBlendAmount")[0], 0.5f);

  // World x view x projection for row vectors: the translated origin comes
  // out where the camera's matrices put (1, 2, 3).
  const std::vector<float> transform = floatUniform(*shader, "TransMatrix", 16);
  const Wm4::Matrix4<float> expected =
      mesh->getHomogeneousWorldMatrix() * camera.getView() * camera.getProjection();
  // Index i maps to row i / 4 and column i % 4, so 13 is row 3, column 1. GL hands back its
  // columns one after another, and these equal the rows of the row-vector matrix, which is why the
  // floats match without a transpose.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(transform[std::size_t(i)], expected[i / 4][i % 4]) << i;
  // Checks the expectation itself by a second path: row 3 of the product is where the mesh's
  // origin lands, so its x must equal that of (1, 2, 3, 1) taken through the view and projection.
  EXPECT_FLOAT_EQ(expected[3][0], (Wm4::Vector4<float>(1, 2, 3, 1) * camera.getView() * camera.getProjection())[0]);
  const std::vector<float> world = floatUniform(*shader, "WorldMatrix", 16);
  EXPECT_EQ(world[12], 1.0f) << "the translation in the last row";
  // Camera space back to the object's: the camera at the origin looking down
  // its direction lands at minus the object's translation.
  const std::vector<float> invTransView = floatUniform(*shader, "InvTransViewMatrix", 16);
  // Entries 3, 7 and 11 are the last value of each row, whereas WorldMatrix has its translation
  // from entry 12 on. This matrix is sent transposed compared with that one.
  EXPECT_FLOAT_EQ(invTransView[3], -1.0f);
  EXPECT_FLOAT_EQ(invTransView[7], -2.0f);
  EXPECT_FLOAT_EQ(invTransView[11], -3.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererUniforms, EnabledCutPlanesTakeConsecutiveIndicesAndAtMostSixteenAreSent) {
  // The arrays have 20 elements, more than the 16 planes the renderer sends, so the limit found
  // below is the renderer's own and not the length of the shader's arrays.
  std::string fragment = fragmentUsing({}, {"CutPlaneQty"},
                                       {"uniform vec4 CutPlaneEqs[20];", "uniform int CutPlaneId[20];",
                                        "uniform int CutPlaneGroupId[20];"});
  // The loop reaches every element, so the arrays keep their full length in the program and
  // elements such as CutPlaneEqs[15] have a location.
  fragment += "  for (int i = 0; i < 20; ++i) color += CutPlaneEqs[i] + vec4(CutPlaneId[i] + CutPlaneGroupId[i]);\n}\n";
  qz::qzShader* shader = sourceShader("cuts", kVertex, fragment);
  shaders().use(shader);
  shaders().activateCurrent();

  std::vector<qz::qzPointer<qz::qzCutPlane>> planes;
  std::vector<qz::qzCutPlane*> list;
  for (int i = 0; i < 18; ++i) {
    planes.emplace_back(new qz::qzCutPlane());
    // Plane i sits at x = i. UpdateGS on the next line has to follow, so that the plane equation
    // read later takes the new position into account.
    planes.back()->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(i), 0, 0));
    planes.back()->UpdateGS(true);
    list.push_back(planes.back().get());
  }
  // One disabled plane serves both halves of the test. Of the first three, planes 0 and 2 remain
  // and plane 2 moves up to index 1. Of all 18, 17 remain.
  planes[1]->setCutPlaneEnabled(false);
  const std::vector<qz::qzCutPlane*> three(list.begin(), list.begin() + 3);
  mRenderer->sendCutPlaneUniforms(&shaders(), three, true);
  EXPECT_EQ(intUniform(*shader, "CutPlaneQty"), 2) << "the disabled plane takes no index";
  const Wm4::Vector4<float> third = planes[2]->getPlaneEquation();
  const std::vector<float> second = floatUniform(*shader, "CutPlaneEqs[1]", 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(second[std::size_t(c)], third[c]) << c;
  EXPECT_EQ(intUniform(*shader, "CutPlaneId[1]"), planes[2]->getCutPlaneId());
  EXPECT_EQ(intUniform(*shader, "CutPlaneGroupId[1]"), planes[2]->getCutPlaneGroupId());

  qztest::LogCapture log;
  mRenderer->sendCutPlaneUniforms(&shaders(), list, false);
  EXPECT_EQ(intUniform(*shader, "CutPlaneQty"), 16) << "17 enabled planes, 16 names";
  EXPECT_TRUE(log.has(qz::DEBUG, "gl", "1 enabled cut planes beyond the first 16 are not sent"));
  const std::vector<float> last = floatUniform(*shader, "CutPlaneEqs[15]", 4);
  // With plane 1 left out, index 15 belongs to planes[16]. planes[17] is the seventeenth enabled
  // plane, the one the log message counts as not sent.
  EXPECT_EQ(last[3], planes[16]->getPlaneEquation()[3]);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/// A light of the type, casting shadows or not.
qz::qzPointer<qz::qzLight> light(qz::qzLight::LightType type, bool shadows = false) {
  qz::qzPointer<qz::qzLight> l(new qz::qzLight(type));
  l->setCastShadow(shadows);
  // An exponent of 2 reaches the light package as its inverse, 0.5.
  l->setExponent(2.0f);
  return l;
}

// Packing needs no GL context, so this is a plain test without the renderer fixture. It passes no
// camera either and looks at counts and light pointers alone.
TEST(LightBatches, BatchesStopAtTenLightsAShadowPointLightOrEightOtherShadowCasters) {
  struct Case {
    const char* name;
    std::vector<std::pair<qz::qzLight::LightType, bool>> lights;
    // Index of the light the batch starts from; packed is the number of lights expected in that
    // one batch.
    std::size_t first;
    int packed;
  };
  using L = qz::qzLight;
  const auto many = [](int count, L::LightType type, bool shadows) {
    return std::vector<std::pair<L::LightType, bool>>(std::size_t(count), {type, shadows});
  };
  std::vector<std::pair<L::LightType, bool>> shadowThird = many(6, L::LT_POINT, false);
  // The shadow-casting point light is at index 2 of 6. It is still packed itself but closes the
  // batch, so 3 lights are expected and the other three wait for the next one.
  shadowThird[2].second = true;
  const Case cases[] = {
      {"twelve point lights", many(12, L::LT_POINT, false), 0, 10},
      {"the rest of them", many(12, L::LT_POINT, false), 10, 2},
      {"a shadow point light in third place", shadowThird, 0, 3},
      {"nine shadow-casting spots", many(9, L::LT_SPOT, true), 0, 8},
      {"one directional light", many(1, L::LT_DIRECTIONAL, false), 0, 1},
  };
  for (const Case& c : cases) {
    // Owns the lights during the case, since PackLights is given raw pointers.
    std::vector<qz::qzPointer<qz::qzLight>> held;
    std::vector<qz::qzLight*> lights;
    for (const auto& [type, shadows] : c.lights) {
      held.push_back(light(type, shadows));
      lights.push_back(held.back().get());
    }
    qz::UberLightDataPackage package;
    EXPECT_EQ(qz::qzGLRenderer::PackLights(lights, c.first, nullptr, package), c.packed) << c.name;
    EXPECT_EQ(package.mLightCount, c.packed) << c.name;
    // Slot 0 holds the light at the start index: for the second case that is light 10 of the
    // twelve, followed by light 11.
    EXPECT_EQ(package.mLights[0], lights[c.first]) << c.name;
  }
}

TEST(LightBatches, ThePackageHoldsViewSpaceLightsAndTheConeParametersOfTheirType) {
  qz::qzCamera camera;
  // Moves the camera off the origin, so view-space positions differ from world positions and an
  // untransformed light would be noticed.
  camera.SetLocation(Wm4::Vector3<float>(0, 0, 5));
  camera.updateMatrices();
  qz::qzPointer<qz::qzLight> spot = light(qz::qzLight::LT_SPOT, true);
  spot->setPosition(Wm4::Vector3<float>(1, 0, 0));
  spot->setHotSpot(30.0f);
  spot->setFalloff(45.0f);
  spot->setFarAttenuationStart(2.0f);
  spot->setFarAttenuationEnd(8.0f);
  spot->setBleedValue(50.0f);
  spot->setDiffuseUsed(true);
  qz::qzPointer<qz::qzLight> directional = light(qz::qzLight::LT_DIRECTIONAL);
  directional->setHotSpot(30.0f);
  directional->setFalloff(45.0f);
  const std::vector<qz::qzLight*> lights = {spot.get(), directional.get()};
  qz::UberLightDataPackage package;
  ASSERT_EQ(qz::qzGLRenderer::PackLights(lights, 0, &camera, package), 2);
  const float deg = Wm4::Math<float>::DEG_TO_RAD;
  // Four floats per light. The spot has 1 / (falloff - hot spot) with the angles in radians, here
  // 1 / 15 degrees, then the start and end of the far attenuation, then the hot spot. The
  // directional light starts at index 4 and has the plain falloff there, 45, with its hot spot at
  // index 7.
  EXPECT_FLOAT_EQ(package.mConeAttenuation[0], 1.0f / (15.0f * deg));
  EXPECT_FLOAT_EQ(package.mConeAttenuation[1], 2.0f);
  EXPECT_FLOAT_EQ(package.mConeAttenuation[2], 8.0f);
  EXPECT_FLOAT_EQ(package.mConeAttenuation[3], 30.0f * deg);
  EXPECT_FLOAT_EQ(package.mConeAttenuation[4], 45.0f) << "directional lights keep degrees";
  EXPECT_FLOAT_EQ(package.mConeAttenuation[7], 30.0f);
  // The bleed value is set on a scale of 100, so 50 arrives as 0.5.
  EXPECT_FLOAT_EQ(package.mBleed[0], 0.5f);
  EXPECT_FLOAT_EQ(package.mInvExponent[0], 0.5f);
  EXPECT_EQ(package.mCastShadow[0], 1.0f);
  EXPECT_EQ(package.mDiffuseUsed[0], 1.0f);
  EXPECT_EQ(package.mLightType, qz::qzLight::LT_DIRECTIONAL) << "the type of the last light packed";
  // Row vector times matrix, as in the rest of the tests. The w of 1 lets the camera's translation
  // act on the position; the direction below takes 0, so it is rotated but not moved.
  const Wm4::Vector4<float> view = Wm4::Vector4<float>(1, 0, 0, 1) * camera.getView();
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(package.mPositions[c], view[c]) << c;
  const Wm4::Vector4<float> direction =
      Wm4::Vector4<float>(spot->getDVector()[0], spot->getDVector()[1], spot->getDVector()[2], 0) * camera.getView();
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(package.mDirections[c], direction[c]) << c;
}

using GLRendererLightBatch = RendererTest;

TEST_F(GLRendererLightBatch, LightBatchesDrawTheirItemsWithThePassVariantAndPutTheShaderBack) {
  // The returned id stands for the pass in the calls below. It must not be kNoPassShader, since
  // drawLightBatch looks up the item's variant of the shader with it.
  const std::uint32_t pointShader = shaders().registerItemBasedPassShader("point");
  ASSERT_NE(pointShader, qz::qzShaderMgr::kNoPassShader);
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  qz::qzPointer<qz::qzGeometry> mesh(
      new qz::qzGeometry(new qz::qzVertexBuffer(attributes, 3), new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32)));
  mesh->UpdateGS(true);
  // The item is really drawn here, so its buffers have to be on the GL side before the first
  // batch.
  upload(*mesh);
  qz::qzCamera camera;
  camera.updateMatrices();
  qz::qzOpenGLPassRenderingContext context;
  context.mShaderMgr = &shaders();
  context.setCamera(&camera);

  // The context holds a pointer to this local batch, so the batch has to outlive the draw calls.
  // mCount is set along with the vector and states how many of its entries are in use.
  qz::qzBatchRenderContext batch;
  batch.mShader = shaders().get("Classic");
  batch.mItems.push_back(mesh.get());
  qz::qzBatchContexts opaque, transparent;
  transparent.mContexts.push_back(&batch);
  transparent.mCount = 1;

  std::vector<qz::qzPointer<qz::qzLight>> held;
  std::vector<qz::qzLight*> lights;
  for (int i = 0; i < 3; ++i) {
    // Point lights without shadows do not end a batch, so all three fit in one.
    held.push_back(light(qz::qzLight::LT_POINT));
    lights.push_back(held.back().get());
  }
  // With no lights left there is no batch, which is reported as -1. The next call starts at light
  // 0 and returns 3 for the three lights it took.
  EXPECT_EQ(mRenderer->drawLightBatch({}, 0, &context, opaque, transparent, 0, 0, pointShader, true), -1);
  EXPECT_EQ(mRenderer->drawLightBatch(lights, 0, &context, opaque, transparent, 0, 0, pointShader, true), 3);
  EXPECT_EQ(batch.mShader, shaders().get("Classic")) << "the batch's shader is put back";
  EXPECT_EQ(shaders().getItemBasedPassShader(pointShader, mesh.get()), shaders().get("point"))
      << "the item's variant of the point shader (no custom name: the shader itself)";
  EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "transparent items go through the blending callback";
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_FALSE(depthMask);
  EXPECT_EQ(shaders().getCurrent(), nullptr) << "the batch released its shader";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

namespace {

// The parts of GL's depth state that DrawOnDrawnPixels changes and has to put back. The field
// types are those the glGet calls write.
struct DepthState {
  GLboolean tested;
  GLint function;
  GLboolean writes;
  GLfloat range[2];
};

// Reads the state from GL itself, so the comparison rests on no copy kept by the renderer.
DepthState CurrentDepthState() {
  DepthState state{};
  state.tested = glIsEnabled(GL_DEPTH_TEST);
  glGetIntegerv(GL_DEPTH_FUNC, &state.function);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &state.writes);
  glGetFloatv(GL_DEPTH_RANGE, state.range);
  return state;
}

void ExpectDepthState(const DepthState& state, const DepthState& expected) {
  EXPECT_EQ(state.tested, expected.tested);
  EXPECT_EQ(state.function, expected.function);
  EXPECT_EQ(state.writes, expected.writes);
  EXPECT_FLOAT_EQ(state.range[0], expected.range[0]);
  EXPECT_FLOAT_EQ(state.range[1], expected.range[1]);
}

class GLRendererDrawnPixels : public RendererTest {};

TEST_F(GLRendererDrawnPixels, QuadsOnDrawnPixelsAreTestedAgainstTheFarPlaneAndTheDepthStateIsPutBack) {
  // The next pass must find the depth state it left, whatever it was.
  for (const DepthState& before : {DepthState{GL_FALSE, GL_LESS, GL_TRUE, {0.0f, 1.0f}},
                                   DepthState{GL_TRUE, GL_LEQUAL, GL_FALSE, {0.25f, 0.75f}}}) {
    // Names the depth function in failure messages, which tells the two starting states apart.
    SCOPED_TRACE(before.function);
    // The first state has the depth test off, which shows that the call switches it on itself. The
    // second has writes off and a narrowed range, so putting back fixed defaults would fail.
    before.tested ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthFunc(GLenum(before.function));
    glDepthMask(before.writes);
    glDepthRange(before.range[0], before.range[1]);
    int drawn = 0;
    qz::qzGLRenderer::DrawOnDrawnPixels([&] {
      ++drawn;
      // Range 1 to 1 puts each fragment at the far plane whatever its z. GL_GREATER then passes
      // where the stored depth is below 1, that is where something was drawn after a clear to 1.
      // Writes are off, so the depths stay as they were.
      ExpectDepthState(CurrentDepthState(), DepthState{GL_TRUE, GL_GREATER, GL_FALSE, {1.0f, 1.0f}});
    });
    EXPECT_EQ(drawn, 1);
    ExpectDepthState(CurrentDepthState(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // The second state leaves depth writes off and the range at 0.25 to 0.75. Both are undone here,
  // because with the mask off even glClear would leave the depth buffer as it is.
  glDepthRange(0.0, 1.0);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

} // namespace
