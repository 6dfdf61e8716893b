/*
 * Composes a frame's lighting in an accumulation buffer: world positions are computed from depth,
 * the ambient term is drawn from an environment cube map, and the lights are added.
 * inOutVariableResolution binds the pipeline's variables, begin sets up the framebuffers once and
 * then follows the viewport size, and run draws. Where possible, lights are folded into the
 * ambient draw through a generated shader; mFolded records which, so that composeLighting receives
 * the others. If that shader cannot be had, the plain ambient shader is used and the lights are
 * left to composeLighting.
 */
#include <qzRendering/qzOpenGLPassBRDF.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzBRDFIlluminationModel.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzScene.h>

#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <cstring>
#include <string>

namespace qz {

namespace {

// Root changes after which the light shaders are built again.
constexpr std::uint32_t kLightShaderDirtyMask = 0x22;
// The cube slots of file faces 0 to 5: faces 2 and 3 trade places.
constexpr int kFileFaceOfSlot[6] = {0, 1, 3, 2, 4, 5};

/// One face: level 0 and the levels after it, until a file is missing.
qzPointer<qzMipMapImage> loadFace(const std::string& folder, int face) {
  const qzImageIOManager& images = qzIoManager::get().getImageIOManager();
  qzPointer<qzMipMapImage> mipmap;
  // The loop ends at the first file that does not load. If that is level 0, the result is null,
  // which the caller takes as a missing face.
  for (int level = 0;; ++level) {
    // Level 2 of face 3 is read from shiny_m02_c03.jpg.
    const std::string name = "shiny_m0" + std::to_string(level) + "_c0" + std::to_string(face);
    qzPointer<qzImage> image;
    if (!images.loadImage(image, folder + "/shinyglass_e/" + name + ".jpg", name, qzImage::IT_QUANTITY) || !image)
      break;
    // mipmap is set here, since without level 0 the loop would have ended.
    if (level > 0) {
      mipmap->addMipMapLevel(image);
      continue;
    }
    mipmap = new qzMipMapImage(image->GetFormat(), image->GetBound(0), image->GetBound(1),
                               ("Mipmap_shiny_m00_c0" + std::to_string(face)).c_str());
    // The mip-map image keeps level 0's pixels; the loaded image goes.
    mipmap->AllocateData();
    if (image->GetData() && mipmap->GetData())
      std::memcpy(mipmap->GetData(), image->GetData(), std::size_t(image->GetByteSize()));
  }
  return mipmap;
}

} // namespace

qzOpenGLPassBRDF::qzOpenGLPassBRDF(const std::string& name, const std::string& environmentFolder,
                                   bool ownPositionsTexture, const std::string& positionsTextureName)
    : qzOpenGLPassLightingComposer(name), mShadowSwitch(&mDefaultShadowSwitch), mModel(new qzBRDFIlluminationModel()),
      mEnvironmentFolder(environmentFolder), mPositionsTextureName(positionsTextureName),
      mOwnPositionsTexture(ownPositionsTexture) {
  // Issues a GL call, so a context must be current at construction. It makes filtering blend
  // across the cube's face edges.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

qzOpenGLPassBRDF::~qzOpenGLPassBRDF() { delete mModel; }

qzCubeTexture* qzOpenGLPassBRDF::LoadEnvironmentCubeMap(const std::string& folder) {
  const std::string resolved = qzShaderMgr::ResolveFromProgramFolder(folder);
  qzPointer<qzImage> slots[6];
  // Slot 2 takes the file of face 3 and slot 3 that of face 2; the others keep their number. One
  // face without a level 0 gives up the whole cube.
  for (int slot = 0; slot < 6; ++slot) {
    qzPointer<qzMipMapImage> face = loadFace(resolved, kFileFaceOfSlot[slot]);
    if (!face) return nullptr;
    slots[slot] = face.get();
  }
  auto* cube = new qzCubeTexture();
  cube->SetFilterType(qzTexture::LINEAR_LINEAR);
  cube->SetImages(slots);
  cube->updatePhysicalID();
  return cube;
}

void qzOpenGLPassBRDF::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzOpenGLPassLightingComposer::inOutVariableResolution(context);
  void* target = nullptr;
  // Points to a valid bool in either case, so run can dereference it without a check.
  mShadowSwitch = qzGenericPassPipeline::ResolveInputVariable("EnableShadowMap", "bool", &target, context, true) && target
                      ? static_cast<bool*>(target)
                      : &mDefaultShadowSwitch;
  // Reset before each lookup, so that a failed one cannot leave the previous variable's pointer to
  // be cast to another type.
  target = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("VisibleLights", "qzVisibleLights", &target, context, false);
  // May stay null; run then works with an empty list of lights.
  mVisibleLights = static_cast<const std::vector<qzVisibleLight>*>(target);
  target = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*", &target, context, false);
  mGBufferDescriptor = static_cast<const FBODescriptor*>(target);
}

void qzOpenGLPassBRDF::begin(bool) {
  qzOpenGLPassRenderingContext* context = mCurrentContext;
  if (!context || !context->mScene) return;
  // The cube is kept in the context, so a pass that finds one there does not load it. The flag
  // stops a failed load from going back to the disk each frame.
  if (!context->mCubeTexture && !mEnvironmentMissing) {
    context->mCubeTexture = LoadEnvironmentCubeMap(mEnvironmentFolder);
    mEnvironmentMissing = !context->mCubeTexture;
  }
  const int width = context->getViewportWidth(), height = context->getViewportHeight();
  // After the first call the descriptors stay and the sizes follow the viewport.
  if (isPrepared()) {
    getAccumLightingFBO()->setDescriptorTextureSize(width, height);
    getConvertedPositionsFBO()->setDescriptorTextureSize(width, height);
    return;
  }
  setPrepared(true);
  initLightingData(mSources);
  describeFrameBuffers(width, height);
}

void qzOpenGLPassBRDF::describeFrameBuffers(int width, int height) {
  const FBOColorDescriptor* gbufferDepth = mGBufferDescriptor ? mGBufferDescriptor->getDepthDescriptor() : nullptr;
  const TextureMode depthMode = gbufferDepth ? gbufferDepth->mode : TM_DYNAMIC;
  // An empty name stands for no G-buffer depth; run checks for it before it requests the texture.
  const std::string depthName = gbufferDepth ? gbufferDepth->lockName : std::string();

  FBODescriptor accumulation(width, height, GL_TEXTURE_2D);
  // Half-float channels keep sums above 1 while light after light is added.
  FBOColorDescriptor color(TM_DYNAMIC, true, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
  color.lockName = "OUT_TEXTURE";
  accumulation.editColorDescriptors().push_back(color);
  // The lights are marked against the G-buffer's own depth and stencil.
  FBOColorDescriptor depth(depthMode, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST,
                           GL_NEAREST, 0);
  depth.sourceName = depth.lockName = depthName;
  accumulation.setDepthDescriptor(depth);
  getAccumLightingFBO()->setDescriptor(accumulation);

  FBODescriptor positions(width, height, GL_TEXTURE_2D);
  FBOColorDescriptor position(TM_STATIC, true, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
  position.lockName = mPositionsTextureName;
  if (!mOwnPositionsTexture) position.sourceName = mPositionsTextureName;
  positions.editColorDescriptors().push_back(position);
  positions.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                  GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
  getConvertedPositionsFBO()->setDescriptor(positions);
}

void qzOpenGLPassBRDF::uploadAmbientParameters() {}

void qzOpenGLPassBRDF::initAmbiantPass() {
  qzShaderMgr* shaders = mCurrentContext ? mCurrentContext->mShaderMgr : nullptr;
  if (!shaders) return;
  // The key joins the program name and the description of the light data, so each data layout has
  // its own shader and a registered one is reused.
  const std::string key = mAmbientProgram + getLightingData().getLightDataDescription();
  mAmbientShader = shaders->get(key);
  if (mAmbientShader) return;
  std::string code;
  getLightingData().addLightingDataShaderCommands(code);
  mAmbientShader = shaders->createShader(key, mAmbientProgram, code, 0);
}

// Chooses the lights that the ambient draw can add itself, up to kMaxFoldedLights. mFolded
// receives ascending indices into this same list; foldedShader, drawAmbient and run rely on both
// the list and the order. An empty program name turns folding off.
void qzOpenGLPassBRDF::selectFoldedLights(const std::vector<qzVisibleLight>& lights) {
  mFolded.clear();
  if (mFoldedProgram.empty()) return;
  const qzOpenGLPassRenderingContext& context = *mCurrentContext;
  const qzCamera* camera = context.getCamera();
  const bool viewportIsContext = context.getViewportOrigin()[0] == 0 && context.getViewportOrigin()[1] == 0 &&
                                 context.getViewportSize()[0] == context.getContextSize()[0] &&
                                 context.getViewportSize()[1] == context.getContextSize()[1];
  for (std::size_t index = 0; index < lights.size() && mFolded.size() < kMaxFoldedLights; ++index) {
    const qzVisibleLight& entry = lights[index];
    if (!IsComposed(entry) || !IsDrawnOverTheView(*entry.mLight, camera)) continue;
    // Point lights are folded when the viewport covers the whole context. With a 400 by 600
    // viewport in an 800 by 600 context they are left to composeLighting.
    if (entry.mLight->getType() == qzLight::LT_POINT && !viewportIsContext) continue;
    mFolded.push_back(index);
  }
}

qzShader* qzOpenGLPassBRDF::foldedShader(const std::vector<qzVisibleLight>& lights) {
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  // The key names what the generated code depends on: program, data layout, illumination model,
  // and each folded light's type and flags in order. A light whose type value is 1, with diffuse
  // but no specular, adds "|1d-".
  mFoldedKey = mFoldedProgram;
  mFoldedKey += getLightingData().getLightDataDescription();
  mFoldedKey += mModel->getIlluminationModelName();
  for (const std::size_t index : mFolded) {
    const qzLight& light = *lights[index].mLight;
    mFoldedKey += '|';
    mFoldedKey += std::to_string(light.getType());
    mFoldedKey += light.getDiffuseUsed() ? 'd' : '-';
    mFoldedKey += light.getSpecularUsed() ? 's' : '-';
  }
  // A program whose compilation or link failed stays registered without a
  // GL program: drawing with it would lose the ambient term and the lights.
  qzShader* made = shaders->get(mFoldedKey);
  if (made && made->hasProgram()) return made;
  // A key refused once stays refused for this pass, even after the shader manager has dropped its
  // entry.
  if (mRefusedFoldedKeys.count(mFoldedKey) != 0) return nullptr;
  if (!made) {
    std::string code;
    getLightingData().addLightingDataShaderCommands(code);
    code += mModel->getIlluminationModelCode();
    // The calls all go into one macro and must stay on one line, because a newline would end the
    // define. Two folded lights give LIGHT_LIST 2 and calls with the indices 0 and 1.
    code += "#define LIGHT_LIST " + std::to_string(mFolded.size()) + "\n#define FOLDED_LIGHTS";
    for (std::size_t i = 0; i < mFolded.size(); ++i) {
      // The index i in the call is the light's position in mFolded, and drawAmbient fills
      // uLights[i] for the same light.
      const qzLight& light = *lights[mFolded[i]].mLight;
      code += " color.rgb += foldedLight(" + std::to_string(i) + ", " + std::to_string(light.getType()) + ", " +
              (light.getDiffuseUsed() ? "true" : "false") + ", " + (light.getSpecularUsed() ? "true" : "false") +
              ", P, t);";
    }
    code += "\n";
    made = shaders->createShader(mFoldedKey, mFoldedProgram, code, 0);
    if (made && made->hasProgram()) return made;
  }
  // Not tried again at the next frames: the lights are drawn one by one.
  mRefusedFoldedKeys.insert(mFoldedKey);
  qzLogObject(WARNING, "gl", qzLog::editPtr()) << "BRDF pass " << getApplicationName() << ": the program "
                                               << mFoldedProgram << " could not be made for " << mFolded.size()
                                               << " lights; they are drawn one by one";
  return nullptr;
}

// Draws the ambient term together with the folded lights. It returns false without a cube map or a
// usable program, and run then clears the accumulation buffer itself. The context, shader manager
// and renderer are used unchecked because run has tested them.
bool qzOpenGLPassBRDF::drawAmbient(const std::vector<qzVisibleLight>& lights) {
  qzOpenGLPassRenderingContext* context = mCurrentContext;
  qzShaderMgr* shaders = context->mShaderMgr;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  qzCubeTexture* cube = context->mCubeTexture.get();
  if (!cube) {
    // The warning is given once per pass object, not each frame.
    if (!mNoCubeMapWarned) {
      mNoCubeMapWarned = true;
      qzLogObject(WARNING, "gl", qzLog::editPtr())
          << "BRDF pass " << getApplicationName() << ": no environment cube map in " << mEnvironmentFolder
          << ", the lights are composed without the ambient term";
    }
    return false;
  }
  selectFoldedLights(lights);
  qzShader* folded = mFolded.empty() ? nullptr : foldedShader(lights);
  if (!folded || !shaders->use(folded)) {
    // Emptying the list hands every light back to composeLighting; otherwise run would leave out
    // lights that the plain ambient shader does not add.
    mFolded.clear();
    if (!mAmbientShader || !shaders->use(mAmbientShader)) return false;
  }
  shaders->activateCurrent();
  const qzShader* shader = shaders->getCurrent();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, glNameOf(cube->getIdentifier()));
  // Unit 0 holds the cube map and unit 1 the world positions; the lighting data textures start at
  // unit 2.
  const std::int32_t cubeUnit = 0, positionsUnit = 1;
  shader->setUniformNameScalari("CubeMap", &cubeUnit);
  const TextureReference positions = getConvertedPositionsFBO()->getBoundTexture(0);
  if (positions.isValid()) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(positions.getDescriptor().target, positions.getTextureId());
    shader->setUniformNameScalari("DepthMap", &positionsUnit);
  }
  std::uint32_t unit = 2;
  editLightingData().enableLightingDataUniforms(shaders, unit);
  const auto* firstFace = dynamic_cast<const qzMipMapImage*>(cube->getCubeImage(0));
  // A maximum level of 8 gives 7. If the first face is not a mip-map image, the value is -1.
  const float mipNumber = float((firstFace ? firstFace->getMaxLevel() : 0) - 1);
  shader->setUniformNameScalarf("MipNumber", &mipNumber);
  if (const qzCamera* camera = context->getCamera()) {
    float view[16];
    camera->getView().GetColumnMajor(view);
    shader->setUniformNameMatrix4f("ViewMatrix", view);
  }
  shader->setUniformNameVec3f("Ambiant", static_cast<const float*>(context->mAmbientColor));
  const float backgroundAlpha = context->mClearColor.A();
  shader->setUniformNameScalarf("uBGAlpha", &backgroundAlpha);
  uploadAmbientParameters();
  // The folded lights are counted here because composeLighting does not get to see them.
  for (std::size_t i = 0; i < mFolded.size(); ++i) {
    const qzLight& light = *lights[mFolded[i]].mLight;
    sendLightUniforms(context, light, "uLights[" + std::to_string(i) + "]");
    countComposed(light);
  }
  if (getAccumLightingFBO()->bindFBO(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
    drawOnDrawnPixels([&] { renderer->drawFullScreenTextureQuad(context); });
    getAccumLightingFBO()->unbindFBO();
  }
  shaders->desactivateCurrent();
  qzShader::BindOnly(0, GL_TEXTURE_CUBE_MAP, 0);
  // Back to the first lighting data unit, so that disabling starts where enabling did.
  unit = 2;
  editLightingData().disableLightingDataUniforms(unit);
  qzShader::BindOnly(1, GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  return true;
}

void qzOpenGLPassBRDF::run() {
  qzOpenGLPassRenderingContext* context = mCurrentContext;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!context || !context->mScene || !context->mShaderMgr || !renderer || !renderer->getTextureManager()) return;
  qzShaderMgr* shaders = context->mShaderMgr;
  FrameBufferObject* accumulation = getAccumLightingFBO();
  FrameBufferObject* positions = getConvertedPositionsFBO();
  // The textures stay locked until the end of run, because the positions written below are read
  // again by the ambient draw.
  positions->lockTextures();

  const FBOColorDescriptor* gbufferDepth = accumulation->getDescriptor().getDepthDescriptor();
  TextureReference depth;
  // With no named depth, the reference passed to computeWorldPositions stays default-constructed.
  if (gbufferDepth && !gbufferDepth->lockName.empty())
    depth = renderer->getTextureManager()->requestNamedTexture(
        gbufferDepth->lockName,
        TextureDescriptor(gbufferDepth->mode, context->getViewportWidth(), context->getViewportHeight(), true,
                          GL_TEXTURE_2D, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST,
                          GL_NEAREST, 0));
  if (positions->bindFBO(false, 0)) {
    renderer->computeWorldPositions(context, depth);
    positions->unbindFBO();
  }
  glDisable(GL_DEPTH_TEST);
  // glClear obeys the depth mask, so with writes off a clear that includes the depth bit leaves
  // the depth shared with the G-buffer as it is.
  glDepthMask(GL_FALSE);

  qzCubeTexture* cube = context->mCubeTexture.get();
  // The upload has to precede drawAmbient, which binds the cube by its GL name.
  if (cube && !cube->isGPUResident()) renderer->loadGPUData(cube, false);

  accumulation->lockTextures();
  fetchLightingDataTextures(mSources);
  const bool changed = editLightingData().computeShaderCodeFromLightingData(mSources);
  // The generated shaders contain code made from the light data, so a change there, or one of the
  // masked scene changes, makes them out of date.
  if ((context->mScene->getDirtinessFlags() & kLightShaderDirtyMask) != 0 || changed) shaders->clearLightBasedShaders();
  // Also entered while there is no ambient shader, so a failed creation is tried again at the next
  // frame.
  if (changed || !mAmbientShader) initAmbiantPass();
  static const std::vector<qzVisibleLight> kNoLights;
  const std::vector<qzVisibleLight>& lights = mVisibleLights ? *mVisibleLights : kNoLights;
  // drawAmbient can return before it selects any lights. Last frame's list would then keep lights
  // away from composeLighting that nothing has drawn.
  mFolded.clear();
  // Without the ambient term the buffer still starts the frame empty: the
  // lights are added onto it, and last frame's image must not show through.
  if (!drawAmbient(lights) && accumulation->bindFBO(true, GL_COLOR_BUFFER_BIT)) accumulation->unbindFBO();

  // Depth writes and the depth test come back on before the lights are composed.
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  if (mFolded.empty()) {
    composeLighting(lights, *mShadowSwitch, false, mModel, false);
  } else {
    // The lights the ambient draw did not add, in their order.
    mUnfolded.clear();
    // One pass is enough because mFolded is ascending: of lights 0 to 4 with 1 and 3 folded, 0, 2
    // and 4 remain, provided they are composed at all.
    std::size_t next = 0;
    for (std::size_t index = 0; index < lights.size(); ++index) {
      if (next < mFolded.size() && mFolded[next] == index) {
        ++next;
        continue;
      }
      if (IsComposed(lights[index])) mUnfolded.push_back(lights[index]);
    }
    // With all composed lights already in the ambient draw, restoreState is called directly in
    // place of composeLighting.
    if (mUnfolded.empty())
      restoreState(*shaders);
    else
      composeLighting(mUnfolded, *mShadowSwitch, false, mModel, false);
  }
  // Pairs with the two lockTextures calls above; the early return at the top comes before either
  // lock.
  accumulation->releaseTextures();
  positions->releaseTextures();
}

} // namespace qz
