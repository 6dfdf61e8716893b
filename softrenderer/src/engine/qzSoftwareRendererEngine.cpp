/*
 * Ties a scene and a camera to a pipeline of software passes and hands out the finished image. The
 * context carries pointers and change flags to the passes, while tEngineData owns the scene
 * hierarchies and the standard updater. Scene changes raise flags in the context, preDraw supplies
 * camera and background, and privateDraw then runs the pipeline. The frameValid flag decides
 * whether accumulation restarts at frame 0 or continues to its limit. Picking reads the draw
 * buffer left by the last draw; screenshots and restores use the displayed colour frame.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>

#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassAccumulateFrames.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassBlendWithGhost.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassComputeLighting.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassInitDrawBuffers.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassLineRasterization.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassRasterization.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassReorderBuffer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassSceneUpdate.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassSwapGhostBuffers.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>
#include <qzSoftwareRenderer/srStandardSceneHierarchyUpdater.h>

#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qz {

namespace {

// Returned by pickObjectId when there is nothing to read. pickObject turns it into null, also when
// a pixel itself stores this value.
constexpr std::uint32_t kNoAnswer = 0xFFFFFFFFu;
// Structural changes and bounds: the flat scene must be derived again.
constexpr std::uint32_t kSceneBits = 0x70048u;
constexpr std::uint32_t kLightBits = 0x2u;
// A cut plane raises 0x4000 when it enters or leaves a tree and the world
// data bit when it moves; neither is among the scene bits.
constexpr std::uint32_t kCutPlaneBits = 0x4001u;

// The 12 + 12-bit octahedral-like code of the normal channel, in camera space.
Wm4::Vector3<float> decodeNormal(std::uint32_t word) {
  float scale;
  const std::uint32_t scaleBits = 0x3A001002u;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  // Each 12-bit half is centred on 2047. With 2047 in both, a, b and f are 0, z is -1 and the
  // result is (0, 0, -1).
  const float a = (float((word >> 12) & 0xFFFu) - 2047.0f) * scale;
  const float b = (float(word & 0xFFFu) - 2047.0f) * scale;
  const float f = a * a + b * b;
  const float z = 2.0f * f - 1.0f;
  // Codes on or outside the unit circle carry no direction, and the square root below needs a
  // positive value. Word 0 gives a and b near -1 and f near 2, so it decodes to the zero vector,
  // which pickObjectId takes as no normal.
  if (1.0f - f <= 0.0f) return {0.0f, 0.0f, 0.0f};
  const float s = 2.0f * std::sqrt(1.0f - f);
  Wm4::Vector3<float> v(a * s, b * s, z);
  const float length = std::sqrt(v.X() * v.X() + v.Y() * v.Y() + v.Z() * v.Z());
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.X() / length, v.Y() / length, v.Z() / length};
}

} // namespace

// Owns what the context only points to, so it must outlive the context; the destructor keeps that
// order.
struct qzSoftwareRendererEngine::tEngineData {
  std::unique_ptr<sr::srSceneHierarchy> sceneHierarchy = std::make_unique<sr::srSceneHierarchy>();
  // Stays null until the ghost layer is configured or a hierarchy is handed in.
  std::unique_ptr<sr::srSceneHierarchy> ghostSceneHierarchy;
  std::unique_ptr<sr::srStandardSceneHierarchyUpdater> standardUpdater =
      std::make_unique<sr::srStandardSceneHierarchyUpdater>();
  // False makes the next privateDraw start again at frame 0.
  bool frameValid = false;
  // The context names the camera of the last drawn frame, which picking
  // reads; the camera node may be replaced and destroyed before the next.
  qzPointer<qzCamera> drawnCamera;
};

qzSoftwareRendererEngine::qzSoftwareRendererEngine() : data(std::make_unique<tEngineData>()) {
  context = new qzSoftwareRenderingContext(this);
  context->sceneHierarchy = data->sceneHierarchy.get();
  context->updater = data->standardUpdater.get();
  // The base class sees the same object through its own pointer; both are cleared together in the
  // destructor.
  mRenderingContext = context;
  setUseViewGlContext(false);
}

qzSoftwareRendererEngine::~qzSoftwareRendererEngine() {
  // The context owns the buffers the passes draw into; it goes first, and
  // the base must not delete it a second time.
  delete context;
  context = nullptr;
  mRenderingContext = nullptr;
  data.reset();
}

// Bit 0 of flags adds contouring and bit 1 the ghost layer. With flags 3 the order is scene
// update, clearing, swap, rasterization, lighting, swap, rasterization, lighting, contouring,
// blend, lines, reorder, accumulation.
void qzSoftwareRendererEngine::initializeDefaultPipeline(std::uint32_t flags) {
  qzGenericPassPipeline* pipeline = getPipeline();
  if (!pipeline) return;
  const std::string name = "standard";
  const bool contours = (flags & 1u) != 0, ghost = (flags & 2u) != 0;
  auto* init = new qzSoftwareRendererPassInitDrawBuffers(name);
  auto* sceneUpdate = new qzSoftwareRendererPassSceneUpdate(name);
  auto* rasterization = new qzSoftwareRendererPassRasterization(name);
  auto* lighting = new qzSoftwareRendererPassComputeLighting(name);
  // The optional passes stay null when not asked for, and each push below tests the same
  // condition.
  qzSoftwareRendererPass* contouring = contours ? new qzSoftwareRendererPassGeometryContouring(name) : nullptr;
  qzSoftwareRendererPass* swap = ghost ? new qzSoftwareRendererPassSwapGhostBuffers(name) : nullptr;
  qzSoftwareRendererPass* blend = ghost ? new qzSoftwareRendererPassBlendWithGhost(name) : nullptr;
  auto* lines = new qzSoftwareRendererPassLineRasterization(name);
  auto* reorder = new qzSoftwareRendererPassReorderBuffer(name);
  auto* accumulate = new qzSoftwareRendererPassAccumulateFrames(name);

  qzGenericPassPipeline::Configuration configuration(name, "software pass");
  configuration.pushPass(sceneUpdate);
  configuration.pushPass(init);
  if (ghost) {
    // The ghost layer is drawn and lit through the main buffer between two
    // exchanges, by the same pass objects as the main scene.
    configuration.pushPass(swap);
    configuration.pushPass(rasterization);
    configuration.pushPass(lighting);
    // The second exchange returns the ghost result to its own buffer, so the main scene is drawn
    // into the main buffer and the blend finds the two apart.
    configuration.pushPass(swap);
  }
  configuration.pushPass(rasterization);
  configuration.pushPass(lighting);
  if (contours) configuration.pushPass(contouring);
  if (ghost) configuration.pushPass(blend);
  configuration.pushPass(lines);
  configuration.pushPass(reorder);
  // Must come last: it advances the frame index that the clearing pass has used for the sub-pixel
  // offset.
  configuration.pushPass(accumulate);
  pipeline->addConfiguration(configuration, false);

  // Adds face normals to whatever the buffer already holds instead of replacing its contents.
  if (contours) context->drawBuffer->setContents(context->drawBuffer->getContents() | sr::srScreenBuffer::FACE_NORMAL);
  if (ghost) {
    // A second call with the ghost bit reuses the buffer made by the first.
    if (!context->ghostDrawBuffer) {
      context->ghostDrawBuffer = new sr::srDrawBuffer();
      context->ghostDrawBuffer->setContents(sr::srScreenBuffer::DEPTH);
      context->ghostDrawBuffer->setTilePixelSize(context->drawBuffer->getTilePixelSize());
    }
    // A hierarchy handed in earlier through setGhostSceneHierarchy is kept.
    if (!data->ghostSceneHierarchy) data->ghostSceneHierarchy = std::make_unique<sr::srSceneHierarchy>();
    context->ghostSceneHierarchy = data->ghostSceneHierarchy.get();
  }

  // The pipeline draws only a compiled configuration: without an active one
  // the first frame would stay empty.
  const qzGenericPassPipeline::Configuration* active = pipeline->getConfiguration(pipeline->getActiveConfiguration());
  if (!active || !active->isValid()) pipeline->activateConfiguration(name, true);
}

// Zero is raised to 1, so the passes are given at least one thread.
void qzSoftwareRendererEngine::setCoreNumber(unsigned count) { context->noThreads = std::max(count, 1u); }

void qzSoftwareRendererEngine::setScene(qzScene* scene) {
  qzEngineInterface::setScene(scene);
  if (context) {
    // Everything derived from the scene is derived again: another engine's
    // tick may have cleaned its flags already, so none may report it.
    context->scene = scene;
    context->sceneChanged = true;
    context->lightsChanged = true;
    context->cutPlanesChanged = true;
  }
  if (data->standardUpdater) data->standardUpdater->setCurrentScene(scene);
  data->frameValid = false;
}

bool qzSoftwareRendererEngine::isReady() const { return getScene() && getCameraNode(); }

// Translates the scene's dirtiness flags into the context's change flags. These are only raised
// here; the code that consumes them clears them, so a change survives until a frame is really
// drawn.
void qzSoftwareRendererEngine::privateUpdateScene() {
  if (!getScene() || !context) return;
  const std::uint32_t f = getScene()->getDirtinessFlags();
  if (f & kSceneBits) {
    context->sceneChanged = true;
    context->cutPlanesChanged = true;
  }
  if (f & kCutPlaneBits) context->cutPlanesChanged = true;
  if (f & kLightBits) context->lightsChanged = true;
  // Any flag makes the image stale, even one that belongs to none of the groups above.
  if (f != 0) data->frameValid = false;
  int width = 0, height = 0;
  getContextSize(width, height);
  // A resized context needs a new image although nothing in the scene has changed.
  if (std::uint32_t(width) != context->currentFrame->getBufferWidth() ||
      std::uint32_t(height) != context->currentFrame->getBufferHeight())
    data->frameValid = false;
}

bool qzSoftwareRendererEngine::preDraw() {
  if (!getCameraNode() || !context) return false;
  // Falls back to the standard updater when the context's updater has been set to null.
  if (!context->updater) context->updater = data->standardUpdater.get();
  // Reassigning the holder may release the former camera, so the context's pointer is replaced
  // straight after it.
  data->drawnCamera = getCameraNode()->editCamera(false, false);
  context->camera = data->drawnCamera;
  context->backgroundColor = getBackgroundColor();
  if (data->standardUpdater) data->standardUpdater->setCamera(context->camera);
  return true;
}

// Draws at most one frame per call. With 16 frames to accumulate, 16 calls run the pipeline and
// further calls leave the image alone until frameValid is cleared. The index is advanced by the
// accumulation pass, not here.
void qzSoftwareRendererEngine::privateDraw() {
  qzGenericPassPipeline* pipeline = getPipeline();
  if (!pipeline) return;
  if (!data->frameValid) context->frameIndex = 0;
  if (context->frameIndex < context->noFramesToAccumulate) {
    pipeline->draw(context, false);
    data->frameValid = true;
  }
}

// The averaged image counts as displayed when accumulation is on, otherwise the latest single
// frame. Callers must expect null when there is no context.
const sr::srColorBuffer* qzSoftwareRendererEngine::getDisplayedFrame() const {
  if (!context) return nullptr;
  return context->useAccumulation ? context->accumulatedFrame : context->currentFrame;
}

// Shows the last image again without running any pass.
void qzSoftwareRendererEngine::privateRestorePreviousFrame() {
  const sr::srColorBuffer* frame = getDisplayedFrame();
  if (!frame || !getView()) return;
  getView()->drawBuffer(frame->getData(), frame->getBufferWidth(), frame->getBufferHeight());
}

void qzSoftwareRendererEngine::forceRefresh() { data->frameValid = false; }

// Both flags are needed: without the first the plane collection returns early, and without the
// second a fully accumulated image would not be drawn again.
void qzSoftwareRendererEngine::forceUpdateCutPlanes() {
  if (!context) return;
  context->cutPlanesChanged = true;
  data->frameValid = false;
}

// The caller's image is reused when its format and size fit; otherwise it is deleted and replaced,
// so no other pointer to it may be kept. With no frame to copy, the result is false and the image
// is untouched.
bool qzSoftwareRendererEngine::screenShot(qzImage*& image) {
  const sr::srColorBuffer* frame = getDisplayedFrame();
  if (!frame) return false;
  const std::uint32_t w = frame->getBufferWidth(), h = frame->getBufferHeight();
  // An image whose pixels were released (a resource not resident) cannot be
  // written into either.
  if (image && (image->GetFormat() != qzImage::IT_RGBA8888 || image->GetBound(0) != int(w) ||
                image->GetBound(1) != int(h) || (!image->GetData() && w != 0 && h != 0))) {
    delete image;
    image = nullptr;
  }
  if (!image) image = new qzImage(qzImage::IT_RGBA8888, int(w), int(h), new unsigned char[std::size_t(w) * h * 4], "screenshot");
  unsigned char* out = image->GetData();
  const std::size_t row = std::size_t(w) * 4;
  // Copies the rows in reverse order, so the frame's last row becomes the first row of the image.
  for (std::uint32_t r = 0; r < h; ++r) std::memcpy(out + r * row, frame->getData() + (h - 1 - r) * row, row);
  // Premultiplied 0xAARRGGBB to straight colour, red first in memory.
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    std::uint32_t p;
    std::memcpy(&p, out + 4 * i, 4);
    const std::uint32_t a = p >> 24;
    std::uint32_t q = 0;
    // A fully transparent pixel becomes 0, which also avoids dividing by zero.
    if (a != 0) {
      // A 16.16 fixed-point factor for 255 / a. With alpha 128, k is 130560 and a channel of 64
      // becomes 127; with alpha 255, k is 65536 and colours stay exact. The largest product, 255 *
      // 0xFF0000, still fits 32 bits. Channels must not exceed alpha, or a result would need more
      // than 8 bits.
      const std::uint32_t k = 0xFF0000u / a;
      const std::uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      q = a << 24 | ((blue * k) >> 16) << 16 | ((green * k) >> 16) << 8 | ((red * k) >> 16);
    }
    std::memcpy(out + 4 * i, &q, 4);
  }
  return true;
}

// Copies the displayed frame as it is stored, still premultiplied and without the row flip of
// screenShot. On success out holds a new array that the caller must release with delete[]; its
// former value is overwritten, not freed. On failure out is left alone.
bool qzSoftwareRendererEngine::renderToImageARGB32(unsigned char*& out) {
  const bool onlyIfConsumed = isComputeFrameOnlyIfPreviousWasConsumed();
  // The setting is lifted for this one update, so that an unconsumed earlier frame does not hold
  // it back, and is then put back.
  setComputeFrameOnlyIfPreviousWasConsumed(false);
  updateEngine();
  setComputeFrameOnlyIfPreviousWasConsumed(onlyIfConsumed);
  const sr::srColorBuffer* frame = getDisplayedFrame();
  if (!frame) return false;
  const std::size_t bytes = std::size_t(frame->getBufferWidth()) * frame->getBufferHeight() * 4;
  out = new unsigned char[bytes];
  if (bytes) std::memcpy(out, frame->getData(), bytes);
  return true;
}

// Looks up one pixel of the last drawn frame. Both output pointers are optional, and neither is
// written when the early return gives kNoAnswer.
std::uint32_t qzSoftwareRendererEngine::pickObjectId(unsigned x, unsigned y, float* depth,
                                                     Wm4::Vector3<float>* normal) const {
  if (!context || !context->updater || !context->drawBuffer) return kNoAnswer;
  const sr::srDrawBuffer& buffer = *context->drawBuffer;
  // The limits are those of the draw buffer, whose size follows the viewport and may differ from
  // that of the colour frame.
  if (x >= buffer.getScreenWidth() || y >= buffer.getScreenHeight() || !buffer.getIdentifierChannel())
    return kNoAnswer;
  // The index must come from the buffer, and it serves the normal, depth and identifier channels
  // alike.
  const std::uint32_t i = buffer.getPixelIndex(x, y);
  if (normal) {
    Wm4::Vector3<float> n(0.0f, 0.0f, 0.0f);
    if (buffer.getNormalChannel()) n = decodeNormal(buffer.getNormalChannel()[i]);
    if ((n.X() != 0.0f || n.Y() != 0.0f || n.Z() != 0.0f) && context->camera) {
      const qzCamera& camera = *context->camera;
      // Turns the camera-space normal into world space as a sum of the camera's right, up and view
      // axes.
      n = camera.GetRVector() * n.X() + camera.GetUVector() * n.Y() + camera.GetDVector() * n.Z();
    }
    *normal = n;
  }
  if (depth) {
    // The channel holds reciprocal depth, so a stored 0.25 reads as 4. A missing channel is
    // treated like an empty pixel.
    const float w = buffer.getDepthChannel() ? buffer.getDepthChannel()[i] : 0.0f;
    // An empty pixel holds 0 and reads as infinitely far.
    *depth = w == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / w;
    // Without perspective the reciprocal is scaled by half the depth range: dMin 1 and dMax 101
    // multiply it by 50.
    if (context->camera && !context->camera->isPerspective()) {
      float rMin, rMax, uMin, uMax, dMin, dMax;
      context->camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
      *depth *= 0.5f * (dMax - dMin);
    }
  }
  return buffer.getIdentifierChannel()[i];
}

qzObject* qzSoftwareRendererEngine::pickObject(unsigned x, unsigned y) const {
  const std::uint32_t id = pickObjectId(x, y);
  if (id == kNoAnswer) return nullptr;
  // Context and updater need no test here, since pickObjectId has already answered kNoAnswer if
  // either is null.
  return context->updater->getObjectFromId(id);
}

void qzSoftwareRendererEngine::setGhostGeometrySelector(sr::srGhostGeometrySelector* selector) {
  if (data->standardUpdater) data->standardUpdater->setGhostGeometrySelector(selector);
}

void qzSoftwareRendererEngine::setLODPolicy(qzLODPolicy* policy) {
  if (data->standardUpdater) data->standardUpdater->setLODPolicy(policy);
}

// Takes ownership of the hierarchy and destroys the one held before; null just removes it.
void qzSoftwareRendererEngine::setGhostSceneHierarchy(sr::srSceneHierarchy* hierarchy) {
  // With the ghost layer configured the context names the hierarchy too; it
  // must never keep the destroyed one.
  const bool configured = context && context->ghostDrawBuffer != nullptr;
  // Resetting the pointer to the object it already holds would destroy that object while it is
  // still in use.
  if (hierarchy != data->ghostSceneHierarchy.get()) data->ghostSceneHierarchy.reset(hierarchy);
  if (configured) context->ghostSceneHierarchy = hierarchy;
  data->frameValid = false;
}

// The engine keeps ownership of what this and the next two getters return.
sr::srStandardSceneHierarchyUpdater* qzSoftwareRendererEngine::getStandardUpdater() const {
  return data->standardUpdater.get();
}
sr::srSceneHierarchy* qzSoftwareRendererEngine::getSceneHierarchy() const { return data->sceneHierarchy.get(); }
sr::srSceneHierarchy* qzSoftwareRendererEngine::getGhostSceneHierarchy() const {
  return data->ghostSceneHierarchy.get();
}
// True after the first frame since the last invalidation, even while further frames are still to
// be accumulated.
bool qzSoftwareRendererEngine::isFrameValid() const { return data->frameValid; }

} // namespace qz
