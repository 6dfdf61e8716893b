// The deferred passes together: the G-buffer, a fill pass drawing a small
// scene into it, the light visibility pass over the scene's lights, a BRDF
// pass reading the G-buffer, a blend pass bringing the 16-bit image to the
// final format (the display's own pass stands there) and the finishing pass;
// the image is compared with a reviewed reference.
#include "DeferredTestSupport.h"
#include "JpegImageDriver.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzLightVisibilityPass.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassBRDF.h>
#include <qzRendering/qzOpenGLPassCreateGBuffer.h>
#include <qzRendering/qzOpenGLPassFinishRendering.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <QzLogCapture.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzScene.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <memory>

namespace {

// Shared by the G-buffer reads, the blend target, the viewport and the reference comparison. The
// final screen check also indexes the image with window coordinates, so this must not be smaller
// than GLTestContext::kSize.
constexpr int kImageSize = 128;

// SphereNormals is the mix weight: 1 takes the vertex itself as the normal, which holds for a
// sphere about the origin, and 0 takes FixedNormal. The w of 0 keeps translation out of the
// normal. The length left by a uniform scale is removed in the fragment shader.
const char* const kFillVertex = R"(#version 330 compatibility
uniform mat4 TransMatrix;
uniform mat4 ModelView;
uniform float SphereNormals;
uniform vec3 FixedNormal;
out vec3 viewNormal;
void main()
{
  vec3 n = mix(FixedNormal, gl_Vertex.xyz, SphereNormals);
  viewNormal = (ModelView * vec4(n, 0.0)).xyz;
  gl_Position = TransMatrix * gl_Vertex;
}
)";

// The output locations must keep the order of mColorTargets in the test and of the descriptors in
// SceneBRDF. Normal components can be negative and shininess goes up to 90, so a target clamped to
// 0..1 would lose both.
const char* const kFillFragment = R"(#version 330 compatibility
uniform vec4 Albedo;
uniform vec4 Specular;
uniform float SelfIllumination;
in vec3 viewNormal;
layout(location = 0) out vec4 gColor;
layout(location = 1) out vec4 gNormal;
layout(location = 2) out vec4 gSpecular;
void main()
{
  gColor = Albedo;
  gNormal = vec4(normalize(viewNormal), SelfIllumination);
  gSpecular = Specular;
}
)";

/// Draws a floor, two spheres and a cone into the G-buffer: albedo and
/// shininess, view normal and self-illumination, specular colour.
class FillPass : public qz::qzOpenGLPass {
public:
  FillPass(qz::qzOpenGLPassCreateGBuffer& gbuffer, qz::qzShader* shader, qz::qzGLRenderer& renderer)
      : qz::qzOpenGLPass("fill"), mGBuffer(gbuffer), mShader(shader), mRenderer(renderer) {}
  // Draws each object with the one shader, changing only uniforms between them.
  void run() override {
    qz::FrameBufferObject& fbo = *mGBuffer.getFBO();
    // The shader is tested first, so a missing one returns before a capture is begun that nothing
    // would end.
    if (!mShader || !fbo.beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT))
      return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    // The floor quad is wound clockwise seen from above, so culling back faces under GL's default
    // winding would drop it.
    glDisable(GL_CULL_FACE);
    mShader->activate();
    const qz::qzCamera& camera = *mCurrentContext->getCamera();
    // Sets every uniform on each call, so no object inherits a value from the one before it. The
    // shape is called last because it issues the geometry.
    const auto draw = [&](const Wm4::Matrix4<float>& model, bool sphere, const Wm4::Vector3<float>& normal,
                          const float albedo[4], const float specular[4], float selfIllumination,
                          const std::function<void()>& shape) {
      // These matrices act on row vectors, with the translation in row 3 as placed() writes it, so
      // the product reads left to right: model, view, projection.
      const Wm4::Matrix4<float> modelView = model * camera.getView();
      const Wm4::Matrix4<float> transform = modelView * camera.getProjection();
      mShader->setUniformNameMatrix4f("TransMatrix", static_cast<const float*>(transform));
      mShader->setUniformNameMatrix4f("ModelView", static_cast<const float*>(modelView));
      const float sphereNormals = sphere ? 1.0f : 0.0f;
      mShader->setUniformNameScalarf("SphereNormals", &sphereNormals);
      mShader->setUniformNameVec3f("FixedNormal", static_cast<const float*>(normal));
      mShader->setUniformNameVec4f("Albedo", albedo);
      mShader->setUniformNameVec4f("Specular", specular);
      mShader->setUniformNameScalarf("SelfIllumination", &selfIllumination);
      shape();
    };
    // Passing false makes Wm4 start from the identity rather than zero, which leaves m[3][3] at 1.
    // The scale is uniform, so the vertex shader can turn normals with the same matrix.
    const auto placed = [](float scale, const Wm4::Vector3<float>& at) {
      Wm4::Matrix4<float> m(false);
      m[0][0] = m[1][1] = m[2][2] = scale;
      m[3][0] = at[0];
      m[3][1] = at[1];
      m[3][2] = at[2];
      return m;
    };
    // The fourth albedo component is the shininess, not opacity. In the CPU port of the BRDF the
    // exponent is exp2(shininess * 0.1 + 1), so the floor's 20 gives 8 and the blue sphere's 90
    // gives 1024. The fourth specular component is not mapped by SceneBRDF.
    const float floorColour[4] = {0.7f, 0.7f, 0.65f, 20.0f}, floorSpecular[4] = {0.04f, 0.04f, 0.04f, 0.0f};
    const float red[4] = {0.8f, 0.15f, 0.1f, 60.0f}, redSpecular[4] = {0.3f, 0.3f, 0.3f, 0.0f};
    const float blue[4] = {0.1f, 0.3f, 0.8f, 90.0f}, blueSpecular[4] = {0.9f, 0.9f, 0.9f, 0.0f};
    const float glow[4] = {0.9f, 0.8f, 0.2f, 10.0f}, glowSpecular[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    draw(Wm4::Matrix4<float>(false), false, {0.0f, 1.0f, 0.0f}, floorColour, floorSpecular, 0.0f, [] {
      glBegin(GL_QUADS);
      glVertex3f(-6.0f, 0.0f, -6.0f);
      glVertex3f(6.0f, 0.0f, -6.0f);
      glVertex3f(6.0f, 0.0f, 6.0f);
      glVertex3f(-6.0f, 0.0f, 6.0f);
      glEnd();
    });
    draw(placed(1.0f, {-1.2f, 1.0f, 0.0f}), true, {}, red, redSpecular, 0.0f, [this] { mRenderer.renderSphere(); });
    draw(placed(0.8f, {1.3f, 0.8f, 0.6f}), true, {}, blue, blueSpecular, 0.0f, [this] { mRenderer.renderSphere(); });
    // A third, smaller sphere, the only object with self-illumination; its 0.6 travels in the
    // alpha of the normal target.
    draw(placed(0.4f, {0.3f, 0.4f, 1.8f}), true, {}, glow, glowSpecular, 0.6f, [this] { mRenderer.renderSphere(); });
    mShader->release();
    fbo.endCapture();
  }
  // Borrowed, like the renderer below: the G-buffer pass has to exist whenever this pass runs.
  qz::qzOpenGLPassCreateGBuffer& mGBuffer;
  qz::qzShader* mShader;
  qz::qzGLRenderer& mRenderer;
};

/// The BRDF pass over the G-buffer's three colour attachments.
class SceneBRDF : public qz::qzOpenGLPassBRDF {
public:
  SceneBRDF(const std::string& folder, qz::qzOpenGLPassCreateGBuffer& gbuffer)
      : qz::qzOpenGLPassBRDF("brdf", folder, true, "RECONSTRUCTED_DEPTH"), mGBuffer(gbuffer) {}
  // Source i describes colour attachment i, and fetchLightingDataTextures relies on that pairing.
  // The strings say which channels hold each quantity, matching what kFillFragment packs.
  void initLightingData(std::vector<qz::LightingDataSource>& sources) override {
    sources.resize(3);
    sources[0].mDescriptors = {{"Color", "rgb"}, {"Shininess", "a"}};
    sources[1].mDescriptors = {{"Normal", "rgb"}, {"SI", "a"}};
    sources[2].mDescriptors = {{"Specular", "rgb"}};
  }
  // Looks the textures up again on each call instead of keeping their ids. An attachment without a
  // valid texture gives id 0, GL's "no texture".
  void fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) override {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const qz::TextureReference texture = mGBuffer.getFBO()->getBoundTexture(i);
      sources[i].mTextureId = texture.isValid() ? texture.getTextureId() : 0;
      sources[i].mWidth = sources[i].mHeight = kImageSize;
    }
  }
  qz::qzOpenGLPassCreateGBuffer& mGBuffer;
};

/// Brings the lighting pass's 16-bit image into an 8-bit "OUT_TEXTURE", the
/// format the finishing pass shows.
class BlendPass : public qz::qzOpenGLPass {
public:
  BlendPass(qz::qzOpenGLPassBRDF& lighting, qz::qzGLRenderer& renderer)
      : qz::qzOpenGLPass("blend"), mLighting(lighting), mRenderer(renderer), mFBO(new qz::FrameBufferObject(false)) {
    // The count taken here is given back in the destructor; the pass holds the buffer through a
    // raw pointer, so the two must stay paired.
    mFBO->IncrementReferences();
  }
  ~BlendPass() override { mFBO->DecrementReferences(); }
  void run() override {
    const qz::TextureReference lit = mLighting.getAccumLightingFBO()->getBoundTexture(0);
    qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
    // Without a lit image or the program the pass leaves before touching its frame buffer.
    if (!lit.isValid() || !shaders->use(shaders->get("FinalPass"))) return;
    // The test looks OUT_TEXTURE up with this same descriptor, so format and size have to agree in
    // both places.
    const qz::TextureDescriptor final = qz::qzOpenGLEngine::FinalImageDescriptor(kImageSize, kImageSize);
    qz::FBODescriptor descriptor(kImageSize, kImageSize);
    qz::FBOColorDescriptor color(final.mode, true, final.internalFormat, final.format, final.type, final.magFilter,
                                 final.minFilter, 0);
    color.lockName = "OUT_TEXTURE";
    descriptor.editColorDescriptors().push_back(color);
    descriptor.setDepthDescriptor(qz::FBOColorDescriptor(qz::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24,
                                                         GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                                                         GL_NEAREST, 0));
    mFBO->setDescriptor(descriptor);
    // A mask of 0 clears nothing; the full-screen quad is there to overwrite every pixel.
    if (!mFBO->beginCapture(false, 0)) return;
    // The depth attachment was not cleared, so with the test on, leftover depths could reject
    // parts of the quad. It is switched on again after the draw.
    glDisable(GL_DEPTH_TEST);
    shaders->activateCurrent();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, lit.getTextureId());
    // A sampler uniform takes the index of the texture unit, here the 0 of GL_TEXTURE0, not the
    // texture's id.
    const std::int32_t unit = 0;
    shaders->getCurrent()->setUniformNameScalari("DiffuseMap", &unit);
    mRenderer.drawFullScreenTextureQuad(mCurrentContext);
    shaders->desactivateCurrent();
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_DEPTH_TEST);
    mFBO->endCapture();
  }
  qz::qzOpenGLPassBRDF& mLighting;
  qz::qzGLRenderer& mRenderer;
  qz::FrameBufferObject* mFBO;
};

// Holds the scene, camera and context for the passes. The test itself builds the pipeline, so
// mPipeline is still null if it stops early.
class DeferredPipeline : public qztest::RendererTest {
protected:
  void SetUp() override {
    qztest::RendererTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before mRenderer is used.
    if (HasFatalFailure()) return;
    // The driver is registered by the address of a member, so TearDown must unregister it before
    // the fixture is destroyed.
    qz::qzIoManager::edit().editImageIOManager().registerDriver(&mJpeg, true);
    // A sky over a darker ground: every level a little lighter.
    const int levels[6] = {5, 5, 5, 5, 5, 5};
    // Five levels per face give squares of 16, 8, 4, 2 and 1 pixels. Only the four side faces
    // change with the level, their red going from 120 to 160; faces 2 and 3 keep one colour.
    qztest::writeEnvironment(mFolder.file("env"), levels, [](int face, int level) {
      return face == 2 ? QColor(150, 190, 255) : face == 3 ? QColor(70, 60, 50) : QColor(120 + 10 * level, 130, 150);
    });

    mScene = new qz::qzScene();
    // Attaches the light to the scene before returning it, so callers finish its attenuation on
    // the attached object. The direction is copied because Normalize works in place.
    const auto addLight = [&](qz::qzLight::LightType type, const Wm4::Vector3<float>& at,
                              const Wm4::Vector3<float>& direction, const Wm4::ColorRGB& colour, float intensity) {
      auto* light = new qz::qzLight(type);
      light->setPosition(at);
      Wm4::Vector3<float> d = direction;
      d.Normalize();
      light->setDVector(d);
      light->setDiffuse(colour);
      light->setIntensity(intensity);
      mScene->attachChild(new qz::qzLightNode(light));
      return light;
    };
    qz::qzLight* omni = addLight(qz::qzLight::LT_POINT, {0.5f, 2.5f, 1.5f}, {0, -1, 0}, {1.0f, 0.85f, 0.6f}, 1.6f);
    // Far attenuation falls linearly between start and end: at distance 3 the factor is 1 - (3 -
    // 1) / (5 - 1) = 0.5.
    omni->setFarOn(1.0f);
    omni->setFarAttenuationStart(1.0f);
    omni->setFarAttenuationEnd(5.0f);
    qz::qzLight* spot = addLight(qz::qzLight::LT_SPOT, {-2.5f, 4.0f, 2.0f}, {0.5f, -1.0f, -0.4f},
                                 {0.5f, 0.7f, 1.0f}, 1.4f);
    spot->setFarOn(1.0f);
    spot->setFarAttenuationStart(3.0f);
    spot->setFarAttenuationEnd(8.0f);
    // The cutoff angle is in radians from the axis, while falloff and hot spot are in degrees and
    // compared with the full cone angle. At 0.4 radians off axis the full angle is 0.8, so the
    // cone factor is 1 - (0.8 - 0.524) * 0.873, about 0.76, before the cosine and distance terms.
    spot->setAngle(0.5f);
    spot->setFalloff(50.0f);
    spot->setHotSpot(30.0f);
    qz::qzLight* sun = addLight(qz::qzLight::LT_DIRECTIONAL, {0.0f, 8.0f, 0.0f}, {-0.3f, -1.0f, -0.5f},
                                {0.6f, 0.6f, 0.55f}, 0.5f);
    // For a directional light these are beam radii in scene units, not angles: full strength
    // inside 15, none from 20, and half at 17.5. The whole floor lies within 15 of the axis, so
    // the beam's edge does not show.
    sun->setFalloff(20.0f);
    sun->setHotSpot(15.0f);

    const Wm4::Vector3<float> eye(0.0f, 3.5f, 7.0f);
    Wm4::Vector3<float> d = Wm4::Vector3<float>(0.0f, 0.7f, 0.0f) - eye;
    d.Normalize();
    // The cross product with the Y axis gives the right vector and needs normalising, as the view
    // direction is tilted. A camera looking straight up or down would make it zero.
    Wm4::Vector3<float> r = d.Cross(Wm4::Vector3<float>::UNIT_Y);
    r.Normalize();
    mCamera.SetFrame(eye, d, r.Cross(d), r);
    mCamera.SetFrustum(45.0f, 1.0f, 1.0f, 50.0f);
    // Comes after the frame and frustum are set, since the passes read the view and projection
    // matrices from the camera.
    mCamera.updateMatrices();

    mContext.mScene = mScene.get();
    mContext.mShaderMgr = mRenderer->getShaderManager();
    mContext.mTextureManager = mRenderer->getTextureManager();
    mContext.setViewport(Wm4::Vector2<int>(kImageSize, kImageSize), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(kImageSize, kImageSize));
    mContext.setCamera(&mCamera);
    mContext.mAmbientColor = Wm4::ColorRGB(0.15f, 0.15f, 0.18f);
    mContext.mClearColor = Wm4::ColorRGBA(0.05f, 0.05f, 0.08f, 1.0f);
    mRenderer->forceGlViewport(0, 0, kImageSize, kImageSize);
  }
  // The pipeline goes first, because destroying BlendPass drops its frame buffer and that needs
  // the renderer still up; the base TearDown comes last. Left to the fixture's destructor, the
  // passes would outlive it.
  void TearDown() override {
    mPipeline.reset();
    mContext.mCubeTexture = nullptr;
    qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&mJpeg);
    qztest::RendererTest::TearDown();
  }

  qztest::JpegImageDriver mJpeg;
  qz::qzPointer<qz::qzScene> mScene;
  qz::qzCamera mCamera;
  qz::qzOpenGLPassRenderingContext mContext;
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
};

TEST_F(DeferredPipeline, ALitSceneMatchesItsReviewedImage) {
  qz::qzShader* fill = sourceShader("fill", kFillVertex, kFillFragment);
  ASSERT_NE(fill, nullptr);
  auto* gbuffer = new qz::qzOpenGLPassCreateGBuffer("gbuffer");
  // The order of the colour targets fixes the attachment numbers that the fill shader writes and
  // SceneBRDF reads.
  qz::GBufferFormat format;
  format.mColorChannelCount = 4;
  format.mColorPrecision = 1;
  format.mColorTargets = {{0, "GB_COLOR"}, {0, "GB_NORMAL"}, {0, "GB_SPECULAR"}};
  format.mDepthVariableName = "GBUFFER_DEPTH";
  gbuffer->setFormat(format);
  // Kept as a plain pointer for BlendPass and for getStats below, so it is only good while the
  // pipeline lives.
  auto* brdf = new SceneBRDF(mFolder.file("env"), *gbuffer);
  mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
  qz::qzGenericPassPipeline::Configuration configuration("deferred", "");
  // The passes are pushed in the order of their data: G-buffer, fill, visible lights, lighting,
  // blend, finish. Each reads what earlier ones left, so moving one changes its input.
  configuration.pushPass(gbuffer);
  configuration.pushPass(new FillPass(*gbuffer, fill, *mRenderer));
  configuration.pushPass(new qz::qzLightVisibilityPass("lights"));
  configuration.pushPass(brdf);
  configuration.pushPass(new BlendPass(*brdf, *mRenderer));
  configuration.pushPass(new qz::qzOpenGLPassFinishRendering("finish"));
  ASSERT_TRUE(mPipeline->addConfiguration(configuration));
  ASSERT_TRUE(mPipeline->activateConfiguration("deferred", true));

  // Starts before the draw so that GL messages logged by the passes are caught for the check at
  // the end.
  qztest::LogCapture log;
  mPipeline->draw(&mContext, true);
  // One light of each type was added in SetUp, so another count means a light was lost or
  // misclassified on the way to the BRDF pass.
  EXPECT_EQ(brdf->getStats(), "Send 1 spots, 1 omni and 1 directional lights");

  const qz::TextureReference image = mRenderer->getTextureManager()->tryRequestNamedTexture(
      "OUT_TEXTURE", qz::qzOpenGLEngine::FinalImageDescriptor(kImageSize, kImageSize));
  ASSERT_TRUE(image.isValid());
  std::vector<unsigned char> pixels(std::size_t(kImageSize * kImageSize * 4));
  glBindTexture(GL_TEXTURE_2D, image.getTextureId());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(qztest::compareWithReference("deferredScene", pixels, kImageSize, 2, 0), "");

  // The finishing pass put the image on the screen: the window shows its
  // lower left part.
  const std::vector<unsigned char> screen = qztest::readBackBuffer();
  // Counts colour channels, not pixels, that differ by more than one step; alpha is left out. The
  // rows have different strides: pixel (0, 1) starts at byte 512 in the image but at kSize * 4 in
  // the window.
  int differing = 0;
  for (int y = 0; y < qztest::GLTestContext::kSize; ++y)
    for (int x = 0; x < qztest::GLTestContext::kSize; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(screen[std::size_t((y * qztest::GLTestContext::kSize + x) * 4 + c)]) -
                     int(pixels[std::size_t((y * kImageSize + x) * 4 + c)])) > 1)
          ++differing;
  EXPECT_EQ(differing, 0);
  // Checks line by line, so each GL message fails on its own and prints its text.
  for (const qztest::CapturedLine& line : log.lines())
    EXPECT_FALSE(line.qualifier == "gl") << line.message;
  mRenderer->getTextureManager()->releaseAllDynamicTextures();
}

} // namespace
