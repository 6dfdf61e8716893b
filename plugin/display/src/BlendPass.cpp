/*
 * Composes the opaque and ghost layers over a background or a textured ground plane and publishes
 * the result as OUT_TEXTURE. begin() must run before run(): it lays out the frame buffer and sets
 * mLayersApart, which run() reads to choose between two routes. Apart, the opaque layer is drawn
 * against the already published opaque depth and the background is a clear or a second quad;
 * otherwise one program reads both layers with their depths. Programs are looked up on first use
 * and kept in member slots. The ground plane is recomputed from the scene's bound on each run.
 */
#include <LumerisPlugin/BlendPass.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTexture.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace kv {

namespace {

// The program choice compares these names by address, not by text, so getProgramName() has to
// return these very constants.
const char* const kProcedural = "kvBlend";
const char* const kUniform = "kvBlendUniformBackground";
const char* const kTransparent = "kvBlendTransparentBackground";
const char* const kOpaqueLayer = "kvBlendOpaqueLayer";
const char* const kBackgroundLayer = "kvBlendBackgroundLayer";
const char* const kDepthCopy = "DEPTH_COPY";

// Sizes the texture by the whole context rather than the viewport, with nearest filtering, so a
// depth or colour is read back unblended.
qz::TextureDescriptor Described(qz::TextureMode mode, const qz::qzOpenGLPassRenderingContext& context,
                                std::uint32_t internalFormat, std::uint32_t format, std::uint32_t type) {
  return qz::TextureDescriptor(mode, context.getContextWidth(), context.getContextSize()[1], true, GL_TEXTURE_2D,
                               internalFormat, format, type, GL_NEAREST, GL_NEAREST, 0);
}

/// The ground when the image cannot be read: one mid-grey texel.
qz::qzImage* GreyImage() {
  auto* pixel = new unsigned char[3]{128, 128, 128};
  return new qz::qzImage(qz::qzImage::IT_RGB888, 1, 1, pixel, "grey ground");
}

// The uniform setter takes a pointer to floats, so the components are first laid out in a plain
// array.
void Upload(const qz::qzShader& shader, const char* name, const Wm4::Vector3<float>& v) {
  const float values[3] = {v[0], v[1], v[2]};
  shader.setUniformNameVec3f(name, values);
}

} // namespace

// The frame buffer is reference counted; the reference taken here is the one the destructor gives
// back.
BlendPass::BlendPass(const std::string& name, kal::qzDMIApplication* application)
    : qz::qzOpenGLPass(name), mApplication(application), mFrameBuffer(new qz::FrameBufferObject(false)) {
  mFrameBuffer->IncrementReferences();
}

BlendPass::~BlendPass() {
  if (mGroundTexture) mGroundTexture->DecrementReferences();
  mFrameBuffer->DecrementReferences();
}

// Can be called again to swap the ground. Only the texture object is made here; run() loads it
// onto the card when it is not resident yet.
void BlendPass::setGroundTexture(const std::string& path) {
  qz::qzPointer<qz::qzImage> image;
  // A reported success with a null image counts as a failure too, so the texture below is built on
  // an image in either case.
  if (!qz::qzIoManager::get().getImageIOManager().loadImage(image, path, "", qz::qzImage::IT_QUANTITY) || !image)
    image = GreyImage();
  auto* texture = new qz::qzTexture(path.c_str(), image.get(), qz::qzTexture::CT_STANDARD, true);
  texture->IncrementReferences();
  // The old texture is let go only once its replacement exists and holds its own reference.
  if (mGroundTexture) mGroundTexture->DecrementReferences();
  mGroundTexture = texture;
  mGroundTexture->SetFilterType(qz::qzTexture::LINEAR_LINEAR);
  // Repeat wrapping lets the ground's coordinates run past 1 and tile.
  for (int axis = 0; axis < 3; ++axis) mGroundTexture->SetWrapType(axis, qz::qzTexture::REPEAT);
}

// Places the ground so that it touches the bounding sphere on the side opposite to up; points p on
// it satisfy normal · p = constant. With up (0,0,2), center (0,0,5) and radius 2, the normal is
// (0,0,1), the constant 5 - 2 = 3, the normalization 0.5 and the light sits at (0,0,11), three
// radii above the center.
BlendPass::GroundPlane BlendPass::ComputeGroundPlane(const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& center,
                                                     float radius) {
  GroundPlane plane;
  const float length = up.Length();
  // A zero or non-finite up vector gives a zero normal instead of a division by zero; the light
  // then falls on the center itself.
  plane.normal = length > 0.0f && std::isfinite(length) ? up * (1.0f / length) : Wm4::Vector3<float>(0, 0, 0);
  // An empty scene has radius 0, which would make the normalization below infinite; 1 stands in
  // for it.
  const float r = radius == 0.0f ? 1.0f : radius;
  plane.constant = plane.normal.Dot(center) - r;
  plane.normalization = 1.0f / r;
  plane.lightPosition = center + plane.normal * (3.0f * r);
  return plane;
}

const char* BlendPass::getProgramName() const {
  if (!mUniformBackground) return kProcedural;
  // An alpha of exactly 0.5 counts as transparent. The clear colour in run() uses the same
  // threshold, so both routes agree; change them together.
  return mBackgroundColor.A() > 0.5f ? kUniform : kTransparent;
}

qz::qzShader* BlendPass::program() {
  qz::qzShaderMgr* shaders = mCurrentContext ? mCurrentContext->mShaderMgr : nullptr;
  if (!shaders) return nullptr;
  const char* name = getProgramName();
  // Binding the slot by reference makes the look-up below fill the matching member. The last case
  // takes whatever is neither procedural nor uniform.
  qz::qzShader*& slot = name == kProcedural ? mProceduralProgram : name == kUniform ? mUniformProgram
                                                                                      : mTransparentProgram;
  // A failed look-up leaves the slot null, so the next call tries again.
  if (!slot) slot = shaders->get(name);
  return slot;
}

// Same caching as program(), for the two programs of the layered route; a null result makes
// begin() fall back to the single program.
qz::qzShader* BlendPass::layerProgram(qz::qzShader*& slot, const char* name) {
  if (!slot && mCurrentContext && mCurrentContext->mShaderMgr) slot = mCurrentContext->mShaderMgr->get(name);
  return slot;
}

void BlendPass::begin(bool flag) {
  qz::qzOpenGLPass::begin(flag);
  // Reset before the early return, so a pass begun without a context does not keep the previous
  // frame's route.
  mLayersApart = false;
  if (!mCurrentContext) return;
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  qz::FBOColorDescriptor depth(qz::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                               GL_NEAREST, GL_NEAREST, 0);
  // The opaque depth is attached only where it is the whole view's (the id
  // pass writes it at the context's size) and no ghost needs it read.
  if (mHasGhosts && !mHasGhosts() && width == mCurrentContext->getContextWidth() &&
      height == mCurrentContext->getContextHeight()) {
    qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
    qz::TextureManager* textures = renderer ? renderer->getTextureManager() : nullptr;
    qz::TextureDescriptor wanted;
    depth.copyToTextureDescriptor(wanted);
    wanted.width = width;
    wanted.height = height;
    wanted.target = GL_TEXTURE_2D;
    // Asks whether a matching depth is already published; the descriptor has to carry the size and
    // target as well as the formats copied from the attachment.
    const bool published = textures && textures->tryRequestNamedTexture(kDepthCopy, wanted).isValid();
    const bool uniform = mUniformBackground;
    // The shaders are looked up only once the depth is known to be there. A uniform background
    // needs no program of its own here, since a clear produces it.
    mLayersApart = published && layerProgram(mOpaqueLayerProgram, kOpaqueLayer) &&
                   (uniform || layerProgram(mBackgroundLayerProgram, kBackgroundLayer));
  }
  // Kept published: the picker and the annotations read it after the frame.
  if (mLayersApart) depth.sourceName = depth.lockName = kDepthCopy;
  qz::FBODescriptor layout(width, height, GL_TEXTURE_2D);
  qz::FBOColorDescriptor color(qz::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
  // The name under which the composed colour is published.
  color.lockName = "OUT_TEXTURE";
  layout.editColorDescriptors().push_back(color);
  layout.setDepthDescriptor(depth);
  mFrameBuffer->setDescriptor(layout);
}

void BlendPass::run() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::TextureManager* textures = renderer ? renderer->getTextureManager() : nullptr;
  qz::qzOpenGLPassRenderingContext* context = mCurrentContext;
  // Leaves before any texture is requested, so there is nothing to release on this path.
  if (!textures || !context || !context->mShaderMgr) return;
  qz::qzShaderMgr* shaders = context->mShaderMgr;

  const qz::TextureDescriptor lit = Described(qz::TM_DYNAMIC, *context, GL_RGBA16F, GL_RGBA, GL_FLOAT);
  const qz::TextureReference opaque = textures->requestNamedTexture("OPAQUE_OUT_TEXTURE", lit);
  const qz::TextureReference opaqueDepth = textures->requestNamedTexture(
      "DEPTH_COPY", Described(qz::TM_DYNAMIC, *context, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE));
  const qz::TextureReference ghost = textures->requestNamedTexture("GHOST_OUT_TEXTURE", lit);
  const qz::TextureReference ghostDepth = textures->requestNamedTexture(
      "GBUFFER_DEPTH",
      Described(qz::TM_STATIC, *context, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));

  if (mGroundTexture && !mGroundTexture->isGPUResident()) renderer->loadGPUData(mGroundTexture, true);

  // Without an application or its manager, z is up and the bound is a point at the origin, which
  // ComputeGroundPlane() turns into a radius of 1.
  Wm4::Vector3<float> up(0.0f, 0.0f, 1.0f);
  if (mApplication && mApplication->getDMManager()) up = mApplication->getDMManager()->getReferenceAxe();
  Wm4::Vector3<float> center(0.0f, 0.0f, 0.0f);
  float radius = 0.0f;
  if (mApplication && mApplication->getDMRenderer() && mApplication->getDMRenderer()->getRoot()) {
    const qz::qzBoundingVolume& bound = mApplication->getDMRenderer()->getRoot()->getWorldBound();
    center = bound.getCenter();
    radius = bound.getRadius();
  }
  const GroundPlane plane = ComputeGroundPlane(up, center, radius);
  // Kept in members so that the plane of the last run stays available after it.
  mPlaneNormal = plane.normal;
  mPlaneConstant = plane.constant;

  // Binds the inputs and settings the program reads (a uniform it does not
  // declare is not set) and draws the quad given.
  const auto drawWith = [&](qz::qzShader* shader, const std::function<void(const std::function<void()>&)>& cover) {
    if (!shader || !shaders->use(shader)) return;
    shaders->activateCurrent();
    std::int32_t unit = 0;
    // Gives each input the next free unit. With all inputs valid in the single-program route,
    // opaque, its depth, ghost, its depth and ground take units 0 to 4; with the layers apart,
    // opaque takes 0 and the ground 1.
    auto bind = [&](const char* sampler, std::uint32_t target, std::uint32_t id) {
      glActiveTexture(GL_TEXTURE0 + std::uint32_t(unit));
      glBindTexture(target, id);
      shader->setUniformNameScalari(sampler, &unit);
      ++unit;
    };
    bind("uOpaqueTexMap", GL_TEXTURE_2D, opaque.isValid() ? opaque.getTextureId() : 0);
    // With the layers apart the opaque depth is attached to the frame buffer being drawn to, so it
    // must not be sampled as well, and there is no ghost to read.
    if (!mLayersApart) {
      if (opaqueDepth.isValid()) bind("uOpaqueDepthMap", GL_TEXTURE_2D, opaqueDepth.getTextureId());
      if (ghost.isValid()) bind("uGhostTexMap", GL_TEXTURE_2D, ghost.getTextureId());
      if (ghostDepth.isValid()) bind("uGhostDepthMap", GL_TEXTURE_2D, ghostDepth.getTextureId());
    }
    const float lerp = kLerpFactor;
    shader->setUniformNameScalarf("uLerpFactor", &lerp);
    if (shader == mUniformProgram) shader->setUniformNameVec3f("uBackgroundColor", mBackgroundColor);
    if (const qz::qzCamera* camera = context->getCamera()) {
      // The camera's matrices are inverted on the CPU once per draw, rather than for each pixel in
      // the shader.
      const float nearDistance = camera->GetDMin();
      shader->setUniformNameScalarf("near", &nearDistance);
      const Wm4::Matrix4<float> projectionInverse = camera->getProjection().Inverse();
      shader->setUniformNameMatrix4f("ProjMatrixInverse", projectionInverse[0]);
      const Wm4::Matrix4<float>& view = camera->getView();
      const Wm4::Matrix4<float> viewInverse = view.Inverse();
      const Wm4::Matrix4<float> viewInverseTranspose = viewInverse.Transpose();
      shader->setUniformNameMatrix4f("PlaneViewMatrix", view[0]);
      shader->setUniformNameMatrix4f("PlaneViewMatrixInverse", viewInverse[0]);
      shader->setUniformNameMatrix4f("PlaneViewMatrixTranspose", viewInverseTranspose[0]);
      Upload(*shader, "cameraPosition", camera->GetLocation());
    }
    Upload(*shader, "planeNormal", plane.normal);
    shader->setUniformNameScalarf("planeConstant", &plane.constant);
    shader->setUniformNameScalarf("TexCoordNormalizationValue", &plane.normalization);
    shader->setUniformNameScalarf("Tiling", &mTiling);
    Upload(*shader, "PointLightPosition", plane.lightPosition);
    shader->setUniformNameVec3f("ColorIn", mColorIn);
    shader->setUniformNameVec3f("ColorOut", mColorOut);
    // A ground not on the card yet reads an empty unit (black), whichever
    // unit the program's sampler would default to.
    const bool grounded = mGroundTexture && mGroundTexture->isGPUResident();
    bind("groundTexture", GL_TEXTURE_2D, grounded ? qz::glNameOf(mGroundTexture->getIdentifier()) : 0);
    cover([&] { renderer->drawFullScreenTextureQuad(context); });
    // Unbinds each unit used, so that no input stays bound when a later pass renders into it.
    for (std::int32_t used = unit - 1; used >= 0; --used) qz::qzShader::BindOnly(used, GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    shaders->desactivateCurrent();
  };

  // The quads are composed by colour alone: depth must neither reject them nor be overwritten,
  // least of all when it is the shared opaque depth.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (mLayersApart) {
    // A uniform or transparent background is the clear colour; the
    // procedural one is drawn where the opaque depth is the far plane.
    const bool clearToBackground = mUniformBackground;
    if (clearToBackground)
      mFrameBuffer->setBackgroundClearColor(mBackgroundColor.A() > 0.5f
                                                ? Wm4::ColorRGBA(mBackgroundColor.R(), mBackgroundColor.G(),
                                                                 mBackgroundColor.B(), 1.0f)
                                                : Wm4::ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f));
    // Only the colour is cleared, since clearing depth would wipe the attached opaque depth. For
    // the procedural background even that is skipped: the two draws cover the drawn and the empty
    // pixels between them.
    if (mFrameBuffer->beginCapture(clearToBackground, GL_COLOR_BUFFER_BIT)) {
      drawWith(mOpaqueLayerProgram, qz::qzGLRenderer::DrawOnDrawnPixels);
      if (!clearToBackground) drawWith(mBackgroundLayerProgram, qz::qzGLRenderer::DrawOnEmptyPixels);
      mFrameBuffer->endCapture();
    } else {
      mFrameBuffer->releaseTextures();
    }
  } else if (mFrameBuffer->beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
    drawWith(program(), [](const std::function<void()>& quad) { quad(); });
    mFrameBuffer->endCapture();
  } else {
    mFrameBuffer->releaseTextures();
  }
  // Restores the depth state that was switched off above, whichever route ran.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // The colour inputs are given back here; DEPTH_COPY is not, as it is still read after the frame.
  if (opaque.isValid()) textures->releaseTexture(opaque);
  if (ghost.isValid()) textures->releaseTexture(ghost);
}

} // namespace kv
