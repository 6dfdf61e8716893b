/*
 * Drives the drawing of a scene with OpenGL: one pass context is filled with the frame's settings,
 * the pipeline draws with it, and the finished image can be shown again or downloaded without a
 * new frame. preDraw has to succeed before privateDraw, since it fills the context that the
 * pipeline reads. Storing state, preparing a frame and restoring an image are refused until
 * initializeEngine has run. The finished image is not kept here but looked up by name and viewport
 * size in the texture manager. Core settings read from a file are matched to scene objects by
 * name.
 */
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCommonInterface.h>
#include <qzSceneGraph/qzCoreSettings.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMaterialStateUtils.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <iostream>

namespace qz {

namespace {

constexpr const char* kFinalImageName = "OUT_TEXTURE";
// Scene dirtiness bits after which the context takes the camera again.
constexpr std::uint32_t kCameraChangeBits = 0x14;
// Given to both the server and the client attribute push in storeGLAttribs.
constexpr std::uint32_t kAllAttribBits = 0xFFFFF;

/// The camera nodes below the root, walking every node's children; an
/// ignored node is skipped with its subtree.
void collectCameraNodes(qzSpatial* root, std::vector<qzCameraNode*>& out) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    // Skipping the children here drops cameras under an ignored parent too, even when they are not
    // ignored themselves.
    if (spatial->isIgnored()) walk.skipChildren();
    else if (spatial->IsDerived(qzCameraNode::TYPE)) out.push_back(static_cast<qzCameraNode*>(spatial));
  }
}

// Null entries are passed over, and of several items with the same name the first in list order
// wins. The result is null when nothing matches, which loadCoreSettings treats as "skip this
// setting".
template <class T> T* firstNamed(const std::vector<T*>& items, const std::string& name) {
  for (T* item : items)
    if (item != nullptr && item->GetName() == name) return item;
  return nullptr;
}

// The id is read from a temporary instance once, on the first call, and then reused.
std::int32_t commonInterfaceTypeId() {
  static const std::int32_t id = qzPointer<qzCommonInterface>(new qzCommonInterface())->getMetadataTypeId();
  return id;
}

} // namespace

// mContext and mRenderingContext name the same object, so what preDraw writes through one is seen
// through the other. The bool argument is ignored.
qzOpenGLEngine::qzOpenGLEngine(bool) : mContext(new qzOpenGLPassRenderingContext()) {
  mContext->mEngine = this;
  mRenderingContext = mContext;
  installHardwareRenderer(new qzGLRenderer(getStatCollector()));
  setUseViewGlContext(true);
}

qzOpenGLEngine::~qzOpenGLEngine() {
  // The qualified calls go straight to the base class and bypass this class's setScene with its
  // redraw request. They run in the destructor's body, while the context and the other members
  // still exist.
  qzEngineInterface::setScene(nullptr);
  qzEngineInterface::setCameraNode(nullptr);
}

void qzOpenGLEngine::setScene(qzScene* scene) {
  qzEngineInterface::setScene(scene);
  // Clearing the scene with null asks for no redraw.
  if (getScene()) requestRedraw();
}

bool qzOpenGLEngine::isReady() const { return getScene() != nullptr && getCameraNode() != nullptr; }

void qzOpenGLEngine::resizeContext(const Wm4::Vector2<int>& size) {
  qzEngineInterface::resizeContext(size);
  if (TextureManager* manager = qzGLRenderer::GetTextureManager()) manager->clearTexturesOnContextResize();
}

bool qzOpenGLEngine::setRenderingMode(std::string name) {
  // Textures and light based shaders are dropped before the base class sees the new name, so this
  // happens even if it then returns false.
  if (TextureManager* manager = qzGLRenderer::GetTextureManager()) manager->clearTexturesOnConfChange();
  if (qzShaderMgr* shaders = qzGLRenderer::GetShaderManager()) shaders->clearLightBasedShaders();
  return qzEngineInterface::setRenderingMode(std::move(name));
}

void qzOpenGLEngine::initializeEngine() {
  // The flag follows the call because checkInitialised takes it as proof that the GL entry points
  // are loaded.
  qzRendererInterface::InitializeRenderer();
  mInitialised = true;
}

bool qzOpenGLEngine::checkInitialised() {
  if (mInitialised) return true;
  // A view may paint before its owner initialises the engine; every GL call
  // would then go through entry points nothing has loaded.
  if (!mWarnedNotInitialised) {
    // The flag limits the warning to one per engine; a view that keeps painting too early would
    // otherwise fill the log.
    mWarnedNotInitialised = true;
    qzLogObject(WARNING, "gl", qzLog::editPtr())
        << "OpenGL engine: nothing is drawn before initializeEngine";
  }
  return false;
}

bool qzOpenGLEngine::getPickedItem(int, int, qzCoreGPUPickingListener*, bool, bool, void*) const { return false; }

// Does nothing without a shader manager. setAndParseShaderXML differs just in the parse call it
// makes; both set the folder before parsing.
void qzOpenGLEngine::setShaderXML(const std::string& catalogue, const std::string& shaderFolder) {
  if (qzShaderMgr* shaders = qzGLRenderer::GetShaderManager()) {
    shaders->setShaderPath(shaderFolder);
    shaders->parseXML(catalogue);
  }
}

void qzOpenGLEngine::setAndParseShaderXML(const std::string& catalogue, const std::string& shaderFolder) {
  if (qzShaderMgr* shaders = qzGLRenderer::GetShaderManager()) {
    shaders->setShaderPath(shaderFolder);
    shaders->parseAndAnalyzeXML(catalogue);
  }
}

void qzOpenGLEngine::setShadowMapEnable(bool enabled) {
  mShadowMapEnabled = enabled;
  if (qzShaderMgr* shaders = qzGLRenderer::GetShaderManager()) shaders->cleanCustomMap(false);
}

// The method number is ignored; the call just marks the scene dirty.
void qzOpenGLEngine::setLightPassMethod(int) {
  if (qzScene* scene = getScene()) scene->setDirty(2, false, false);
}

float qzOpenGLEngine::getGamma() const { return mContext->mGamma; }
void qzOpenGLEngine::setGamma(float gamma) { mContext->mGamma = gamma; }

// ------------------------------------------------------------------ frame

void qzOpenGLEngine::storeGLAttribs() {
  // When this returns early nothing is pushed and mAttribsPushed stays false, so the matching
  // restoreGLAttribs does nothing instead of popping an empty stack. The flag remembers a single
  // push, so store and restore must come in pairs and not be nested.
  if (!checkInitialised()) return;
  glPushAttrib(kAllAttribBits);
  glPushClientAttrib(kAllAttribBits);
  glDisable(GL_BLEND);
  mAttribsPushed = true;
}

void qzOpenGLEngine::restoreGLAttribs() {
  if (!mAttribsPushed) return;
  mAttribsPushed = false;
  glPopClientAttrib();
  glPopAttrib();
  // The current program is not part of the attribute stacks, so the pops do not bring it back.
  // Program and buffers are left at 0, whatever was bound before storeGLAttribs.
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// False means that nothing was prepared: not initialised, no pipeline or no renderer. A missing
// scene is no failure here; the context then gets a null scene and privateDraw skips the pipeline.
bool qzOpenGLEngine::preDraw() {
  if (!checkInitialised()) return false;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (getPipeline() == nullptr || renderer == nullptr) return false;
  // Comes before the pipeline requests this frame's textures, so that those of the last frame can
  // be handed out again.
  if (TextureManager* manager = renderer->getTextureManager()) manager->releaseAllDynamicTextures();
  mContext->mTextureManager = renderer->getTextureManager();
  mContext->mShaderMgr = renderer->getShaderManager();
  qzScene* scene = getScene();
  mContext->mScene = scene;
  if (scene) mContext->mAmbientColor = scene->getAmbiant();
  // These are copies taken for the frame: a change of wireframe or culling on the engine reaches
  // the passes at the next preDraw.
  mContext->mWireframe = getWireframe();
  mContext->mBackFaceCulling = getBackFaceCulling();

  Wm4::Vector2<int> origin, size;
  getViewport(origin, size);
  renderer->forceGlColorMask(1, 1, 1, 1);
  renderer->forceGlViewport(origin[0], origin[1], size[0], size[1]);
  // Without one of these bits the context keeps the camera it already has.
  if (scene && (scene->getDirtinessFlags() & kCameraChangeBits) != 0 && getCameraNode())
    mContext->setCamera(getCameraNode()->editCamera(false, false));
  mContext->setContextSize(getContextSize());
  mContext->setViewport(size, true, origin);
  return true;
}

void qzOpenGLEngine::privateDraw() {
  if (mContext->mScene && getPipeline()) getPipeline()->draw(mContext, false);
}

// ------------------------------------------------------------------ final image

TextureDescriptor qzOpenGLEngine::FinalImageDescriptor(int width, int height) {
  return TextureDescriptor(TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT,
                           GL_LINEAR, GL_LINEAR, 0);
}

TextureReference qzOpenGLEngine::findFinalImage() const {
  TextureManager* manager = qzGLRenderer::GetTextureManager();
  if (manager == nullptr) return {};
  // The size is that of the context's viewport, which preDraw sets, so an image made for another
  // size is not asked for. An invalid reference means there is no image to show.
  return manager->tryRequestNamedTexture(
      kFinalImageName, FinalImageDescriptor(mContext->getViewportWidth(), mContext->getViewportHeight()));
}

bool qzOpenGLEngine::tryToRestorePreviousFrame() {
  if (!checkInitialised()) return false;
  const TextureReference image = findFinalImage();
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!image.isValid() || renderer == nullptr) return false;
  return renderer->renderToScreenBuffer(mContext, image);
}

void qzOpenGLEngine::privateRestorePreviousFrame() {
  if (!checkInitialised()) return;
  if (tryToRestorePreviousFrame()) return;
  // The frame is drawn whatever the redraw policy: nothing else would bring
  // the missing image back.
  requestRedraw();
  // One new frame and one more try: the second result is ignored, so a frame that yields no image
  // cannot cause a loop.
  updateEngine();
  tryToRestorePreviousFrame();
}

bool qzOpenGLEngine::screenShot(qzImage*& image) {
  if (!checkInitialised()) return false;
  TextureReference texture = findFinalImage();
  // With no image at hand a frame is drawn first, which also paints the screen. If the second
  // lookup fails too, the download returns false and the caller's image stays as it was.
  if (!texture.isValid()) {
    privateRestorePreviousFrame();
    texture = findFinalImage();
  }
  return DownloadTextureAsRgba(texture, image);
}

// The caller's image is reused when its format and size fit and it has data; otherwise it is
// deleted and replaced. For a 1024 x 768 texture an 800 x 600 image is thus freed, and other
// pointers to it become stale. The image must have been made with new, or be null.
bool qzOpenGLEngine::DownloadTextureAsRgba(const TextureReference& texture, qzImage*& image) {
  if (!texture.isValid() || texture.getTextureId() == 0) return false;
  const int width = texture.getDescriptor().width, height = texture.getDescriptor().height;
  if (image && (image->GetFormat() != qzImage::IT_RGBA8888 || image->GetBound(0) != width ||
                image->GetBound(1) != height || image->GetData() == nullptr)) {
    delete image;
    image = nullptr;
  }
  if (!image) {
    image = new qzImage(qzImage::IT_RGBA8888, width, height, nullptr, "");
    image->AllocateData();
  }
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // Four-byte pixels always fill rows to a multiple of 4, so no padding is written: 5 pixels take
  // 20 bytes. A leftover alignment of 8 would stretch that row to 24 and run past the image.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
  // No pixel pack buffer may be bound here, or GL would take the address as an offset into it. GL
  // delivers the bottom row first, and the rows are not flipped.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->GetData());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return true;
}

// ------------------------------------------------------------------ core settings

bool qzOpenGLEngine::loadCoreSettings(const std::string& path) {
  qzPointer<qzObject> loaded;
  const bool read = qzIoManager::edit().editMeshManager().loadMesh(loaded, path, nullptr, {}, nullptr, nullptr);
  // The loader returns a general object, so the type test must come before the static_cast below.
  if (!read || !loaded || !loaded->IsDerived(qzCoreSettings::TYPE)) {
    std::cerr << "Could not load features" << std::endl;
    return false;
  }
  const auto& settings = static_cast<const qzCoreSettings&>(*loaded);
  qzScene* scene = getScene();
  std::vector<qzGeometry*> geometries;
  std::vector<qzCameraNode*> cameras;
  std::vector<qzLight*> lights;
  // Without a scene the three lists stay empty: no item finds its target, yet the call returns
  // true because the file was read.
  if (scene) {
    qzMeshUtils::GetMeshes(geometries, scene, false);
    collectCameraNodes(scene, cameras);
    qzMaterialStateUtils::GetAllLights(scene, lights, false);
  }

  for (const RTTItem& item : settings.getRTTItems()) {
    qzGeometry* geometry = firstNamed(geometries, item.firstText);
    if (geometry == nullptr) continue;
    qzMetadataInterface* metadata = geometry->getMetadata(commonInterfaceTypeId()).get();
    auto* common = dynamic_cast<qzCommonInterface*>(metadata);
    // Covers both missing metadata and metadata of another class; a new interface is attached to
    // the geometry and filled through the raw pointer below.
    if (common == nullptr) {
      common = new qzCommonInterface();
      geometry->setMetadata(common);
    }
    common->setRTTFrequency(std::int32_t(item.first));
    common->setResX(std::int32_t(item.second));
    common->setResY(std::int32_t(item.third));
    // An unknown camera name leaves the camera as it was, and render to texture is still switched
    // on.
    if (qzCameraNode* camera = firstNamed(cameras, item.secondText)) common->setRTTCamera(camera);
    common->setRTT(true);
    geometry->setDirty(32, true, false);
  }
  for (const LightItem& item : settings.getLightItems()) {
    qzLight* light = firstNamed(lights, item.name);
    if (light == nullptr) continue;
    light->setShadowDegradation(item.first);
    light->setBleedValue(item.second);
    light->setHighQualityShadow(item.flag);
    // The qualified name runs qzBindable's own release, even if qzLight has one of its own.
    light->qzBindable::release();
  }
  // Glow is only switched on: a geometry that is not listed keeps the setting it had.
  for (const std::string& name : settings.getGlowingItems())
    if (qzGeometry* geometry = firstNamed(geometries, name))
      if (qzMaterialState* material = geometry->editMaterialState(true)) material->setGlow(true);
  return true;
}

} // namespace qz
