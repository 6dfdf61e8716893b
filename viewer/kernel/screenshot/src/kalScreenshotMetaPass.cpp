/*
 * Renders a screenshot tile by tile through off-centre frusta, reads the pixels back and passes
 * them to saveToFile, while the view shows a small preview of the picture so far. begin must come
 * before run: it sets up the tile camera when the job changes and, for a new screenshot, makes the
 * buffers. run renders the current tile; once renderTile reports it complete, the tile goes into
 * the preview, to the view and to disk, and the next job is selected. An incomplete tile leaves
 * the job as it is, so the next run works on the same tile.
 */
#include <KalKernel/kalScreenshotMetaPass.h>

#include <QzIppLib/QzIppLib.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/GBufferDescriptor.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

// begin publishes the preview's colour texture under this name, and drawResult asks the texture
// manager for it by the same name.
constexpr const char* kFeedbackTexture = "SCREENSHOT_FEEDBACK_TEXTURE";
constexpr const char* kOutputTexture = "OUT_TEXTURE";
constexpr int kPreviewWidth = 1024;

qz::FBOColorDescriptor depthAttachment() {
  return qz::FBOColorDescriptor(qz::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                                GL_NEAREST, GL_NEAREST, 0);
}

// One colour attachment published under its name, and the depth.
void describeBuffer(qz::FrameBufferObject& buffer, int width, int height, const char* name,
                    qz::FBOColorDescriptor colour) {
  qz::FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
  colour.lockName = name;
  descriptor.editColorDescriptors().push_back(colour);
  descriptor.setDepthDescriptor(depthAttachment());
  buffer.setDescriptor(descriptor);
}

// Repeats the settings begin gives the preview's colour attachment, so that the request in
// drawResult describes the same texture. A change to one belongs in the other.
qz::TextureDescriptor feedbackTextureDescriptor(int width, int height) {
  return qz::TextureDescriptor(qz::TM_STATIC, width, height, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                               GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR, 0);
}

// Rounds a row up to the alignment: 3003 bytes become 3004 at 4 and 3008 at 8. Zero or less counts
// as 1, which avoids a division by zero.
int alignedRow(int bytes, int alignment) {
  const int a = alignment > 0 ? alignment : 1;
  return a * ((bytes + a - 1) / a);
}

// Leaves the texture bound; the caller has to unbind it.
void setFilters(GLuint texture, GLint filter) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

} // namespace

kalScreenshotMetaPass::kalScreenshotMetaPass(const std::string& name, qzDMIApplication* application)
    : qz::qzOpenGLMetaPass(name), mApplication(application), mFeedbackBuffer(new qz::FrameBufferObject(false)),
      mOutputBuffer(new qz::FrameBufferObject(false)), mGBuffer(new qz::FrameBufferObject(false)),
      mTileCamera(new qz::qzCamera()) {
  // These references are held by hand and given back in the destructor. The buffers have no size
  // yet: begin describes two of them and describeTileBuffer the G-buffer.
  mFeedbackBuffer->IncrementReferences();
  mOutputBuffer->IncrementReferences();
  mGBuffer->IncrementReferences();
}

kalScreenshotMetaPass::~kalScreenshotMetaPass() {
  freeTmpBuffer();
  mFeedbackBuffer->DecrementReferences();
  mOutputBuffer->DecrementReferences();
  mGBuffer->DecrementReferences();
}

// Only notes the change. describeTileBuffer rebuilds the G-buffer's descriptor in the next run
// that has a tile.
void kalScreenshotMetaPass::setFormat(const qz::GBufferFormat& format) {
  mFormat = format;
  mFormatChanged = true;
}

unsigned kalScreenshotMetaPass::getResourceValidationMask() const {
  return qz::qzTexture::msTextureID | qz::qzIndexBuffer::msIndexBufferID | qz::qzVertexBuffer::msVertexBufferID;
}

// Has to match the rows glGetTexImage writes, so it is valid only once allocateTmpBuffer has
// stored the pack alignment.
int kalScreenshotMetaPass::getColorBufferBytesPerLine(int width) const {
  return alignedRow(width * getNbPixelComponents(), mPackAlignment);
}

// Zero when no ids are wanted, which leaves the colour row to decide the size of the read-back
// buffer.
int kalScreenshotMetaPass::getIdBufferBytesPerLine(int width) const {
  return extractIds() ? alignedRow(4 * width, mPackAlignment) : 0;
}

// Centres the picture in the view with its proportions kept. A 2000 x 500 picture in a 1000 x 800
// view is 250 high, so the margin is (800 - 250) / 2 = 275, with bottom at 275 and top at 525. If
// a size is zero or negative, the whole view is returned.
kalScreenshotMetaPass::LetterBox kalScreenshotMetaPass::ComputeLetterBox(int viewWidth, int viewHeight, int width,
                                                                         int height) {
  LetterBox box{0, viewWidth, 0, viewHeight};
  if (width <= 0 || height <= 0 || viewWidth <= 0 || viewHeight <= 0) return box;
  const double picture = double(width) / double(height);
  const double view = double(viewWidth) / double(viewHeight);
  if (picture > view) {
    const int margin = (viewHeight - int(std::floor(double(viewWidth) / picture))) / 2;
    box.bottom = margin;
    box.top = viewHeight - margin;
  } else if (view > picture) {
    const int margin = (viewWidth - int(std::floor(double(viewHeight) * picture))) / 2;
    box.left = margin;
    box.right = viewWidth - margin;
  }
  return box;
}

void kalScreenshotMetaPass::declareGlobalVariableForSubPipeline(qz::qzGenericPassPipeline* pipeline,
                                                                qz::qzGenericPassPipelineCompileContext* context) {
  // What is handed over are addresses of this object's members, which run and onJobBegin go on
  // changing, so this object has to outlive their use in the pipeline.
  if (!pipeline) return;
  pipeline->declareGlobalVariable("NewTile", "bool", &mNewTile, context);
  pipeline->declareGlobalVariable("TileCamera", "qz::qzCamera", mTileCamera.get(), context);
  pipeline->declareGlobalVariable("GBufferDescriptor", "qzFBODescriptor*", &mGBuffer->editDescriptor(), context);
  pipeline->declareGlobalVariable("GBufferDescriptorUpdate", "bool*", &mGBufferUpdated, context);
}

void kalScreenshotMetaPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext*) {}

void kalScreenshotMetaPass::end(bool, bool, bool) {}

void kalScreenshotMetaPass::onJobBegin() {
  kalScreenshotInterface::onJobBegin();
  const kalScreenshotJob* job = getSplitter().getCurrentJob();
  if (!job) return;
  const qz::qzCamera& original = getSplitter().getCamera();
  // Only the frustum differs from tile to tile. Position and axes stay those of the original
  // camera, so all tiles share one eye point and their edges meet.
  mTileCamera->SetFrustum(job->left, job->right, job->bottom, job->top, job->near, job->far);
  mTileCamera->SetFrame(original.GetLocation(), original.GetDVector(), original.GetUVector(), original.GetRVector());
  mTileCamera->updateMatrices();
  mNewTile = true;
}

void kalScreenshotMetaPass::begin(bool flag) {
  qz::qzOpenGLMetaPass::begin(flag);
  const kalScreenshotJob* job = getSplitter().getCurrentJob();
  if (!job) return;
  // Compared by job id and not by index: ids go on counting across screenshots, so the first tile
  // of a new one is noticed even if the index is the same as before.
  if (job->jobId != mLastJobId) {
    mLastJobId = job->jobId;
    onJobBegin();
  }
  if (!mCurrentContext) return;
  // The height follows the picture's proportions: 1920 x 1080 gives 1080 * 1024 / 1920 = 576. The
  // product is taken in 64 bits. A current job implies a width above zero, as no jobs are made for
  // an empty size.
  const int previewHeight =
      int(std::int64_t(getSplitter().getScreenshotHeight()) * kPreviewWidth / getSplitter().getScreenshotWidth());
  const int viewWidth = mCurrentContext->getViewportWidth(), viewHeight = mCurrentContext->getViewportHeight();
  // A depth descriptor shows that both buffers were described in an earlier call. From then on
  // only their sizes are updated, and the output follows a view resized during the screenshot.
  if (mFeedbackBuffer->getDescriptor().getDepthDescriptor()) {
    mFeedbackBuffer->setDescriptorTextureSize(kPreviewWidth, previewHeight);
    mOutputBuffer->setDescriptorTextureSize(viewWidth, viewHeight);
  } else {
    describeBuffer(*mFeedbackBuffer, kPreviewWidth, previewHeight, kFeedbackTexture,
                   qz::FBOColorDescriptor(qz::TM_STATIC, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR,
                                          GL_LINEAR, 0));
    // This grey shows in the preview wherever no tile has been drawn yet.
    mFeedbackBuffer->setBackgroundClearColor(Wm4::ColorRGBA(0.5f, 0.5f, 0.55f, 1.0f));
    describeBuffer(*mOutputBuffer, viewWidth, viewHeight, kOutputTexture,
                   qz::FBOColorDescriptor(qz::TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR,
                                          GL_LINEAR, 0));
  }
  if (qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr) {
    // Asked for again in each begin until it is found. Without the shaders the preview and the
    // view are not drawn, but the tiles are still read back and written.
    if (!mExtractTileShader) mExtractTileShader = shaders->get("ScreenShotHDExtractTile");
    if (!mPrintResultShader) mPrintResultShader = shaders->get("ScreenShotHDPrintResult");
  }
  // Runs once per screenshot, before its first tile is saved. The empty capture at the end clears
  // the previous picture from the preview.
  if (isNewScreenshot()) {
    clearNewScreenshotFlag();
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    prepareResources();
    allocateTmpBuffer(alignment);
    mFeedbackBuffer->beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mFeedbackBuffer->endCapture();
  }
}

void kalScreenshotMetaPass::describeTileBuffer(qz::qzOpenGLPassRenderingContext& context) {
  // Raised only in the run that takes up a new format, so it has to be lowered again at the start
  // of the next one.
  mGBufferUpdated = false;
  const int width = context.getViewportWidth(), height = context.getViewportHeight();
  if (!mFormatChanged) {
    mGBuffer->setDescriptorTextureSize(width, height);
    return;
  }
  mFormatChanged = false;
  mGBufferUpdated = true;
  qz::FBODescriptor descriptor;
  if (qz::MakeGBufferDescriptor(mFormat, width, height, descriptor)) mGBuffer->setDescriptor(descriptor);
}

void kalScreenshotMetaPass::run() {
  const kalScreenshotJob* job = getSplitter().getCurrentJob();
  qz::TextureManager* textures = qz::qzGLRenderer::GetTextureManager();
  if (!job || !mCurrentContext || !textures) return;

  // A copy, so that the tile's size, viewport and camera do not end up in the view's own context.
  qz::qzOpenGLPassRenderingContext tileContext(*mCurrentContext);
  tileContext.setContextSize(Wm4::Vector2<int>(job->width, job->height));
  tileContext.setViewport(Wm4::Vector2<int>(job->width, job->height), false, Wm4::Vector2<int>(0, 0));
  // The tile is drawn, tested and streamed through the tile's frustum. Its
  // matrices were made when the job began; it is not a scene node here, so
  // there are no dirty flags to raise.
  tileContext.setCamera(mTileCamera.get());
  qz::TextureReference colour, ids;

  textures->pushContext();
  const qz::FBODescriptor& described = mGBuffer->getDescriptor();
  // Tiles in the last column or row can be smaller than the others. This has to come before
  // describeTileBuffer: described refers to the live descriptor, which would match the job
  // afterwards.
  if (described.mWidth != job->width || described.mHeight != job->height) textures->clearTexturesOnContextResize();
  describeTileBuffer(tileContext);
  // Cleared once per tile, so further runs over an incomplete tile find what the earlier ones
  // drew.
  if (mNewTile) {
    mGBuffer->beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mGBuffer->endCapture();
  }
  const bool complete = renderTile(tileContext, colour, ids);
  textures->popContext();
  // Lowered only after renderTile, because the sub-pipeline was given this flag. onJobBegin raises
  // it for the next tile.
  mNewTile = false;
  // Sets the view's own size, link flag and origin again, since the tile and the preview are drawn
  // at other sizes in between.
  const auto restoreViewport = [this] {
    mCurrentContext->setViewport(mCurrentContext->getViewportSize(), mCurrentContext->isViewportLinkedToRenderer(),
                                 mCurrentContext->getViewportOrigin());
  };
  if (!complete) {
    // The view keeps showing the picture so far while the tile is redone.
    mOutputBuffer->lockTextures();
    mOutputBuffer->releaseTextures();
    restoreViewport();
    return;
  }

  // The quads drawn next must overwrite what lies under them, whatever depth or blend state the
  // tile left behind.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  drawPreview(colour);
  restoreViewport();
  drawResult();
  // A failed tile does not stop the screenshot: the others still run and the listener is told at
  // the end. This stays ahead of nextJob because the drawing and the read-back use the current
  // job.
  if (!dumpTileResult(colour, ids)) setFailed();
  if (!editSplitter().nextJob()) {
    freeTmpBuffer();
    onAllTilesComputed();
  }
}

void kalScreenshotMetaPass::drawPreview(const qz::TextureReference& colour) {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  const kalScreenshotJob* job = getSplitter().getCurrentJob();
  if (!mExtractTileShader || !colour.isValid() || !renderer || !shaders || !shaders->use(mExtractTileShader)) return;
  shaders->activateCurrent();
  const GLuint texture = colour.getTextureId();
  // Linear filtering while the tile is shrunk into the preview; it goes back to nearest before the
  // read-back.
  setFilters(texture, GL_LINEAR);
  mExtractTileShader->setSampler(0, "outFBO", GL_TEXTURE_2D, texture);
  const float w = float(job->width), h = float(job->height);
  // The kept part as fractions of the padded tile. For 1000 x 500 kept out of 1056 x 544 with a
  // border of 22 these are 0.947, 0.919, 0.021 and 0.040.
  const float inTile[4] = {float(job->innerWidth) / w, float(job->innerHeight) / h, float(job->innerX - job->x) / w,
                           float(job->innerY - job->y) / h};
  mExtractTileShader->setUniformNameVec4f("pInTileData", inTile);
  // Job coordinates are in supersampled pixels, so the picture is measured the same way: 1920 at a
  // factor of 4 is 7680.
  const float fullWidth = float(getSplitter().getScreenshotWidth() * int(getSplitter().getSSAA()));
  const float fullHeight = float(getSplitter().getScreenshotHeight() * int(getSplitter().getSSAA()));
  // Begun without clearing, so the tiles drawn before stay. Positions map to -1..1: a tile kept
  // from 1872 to 3744 out of 7680 spans -0.5125 to -0.025.
  if (mFeedbackBuffer->beginCapture(false, 0)) {
    renderer->drawTexturedQuad(mCurrentContext, 2.0f * (float(job->innerX) / fullWidth - 0.5f),
                               2.0f * (float(job->innerX + job->innerWidth) / fullWidth - 0.5f),
                               2.0f * (float(job->innerY) / fullHeight - 0.5f),
                               2.0f * (float(job->innerY + job->innerHeight) / fullHeight - 0.5f), true);
  }
  mFeedbackBuffer->endCapture();
  // Read back exactly as rendered.
  setFilters(texture, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  mExtractTileShader->release();
}

void kalScreenshotMetaPass::drawResult() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  qz::TextureManager* textures = qz::qzGLRenderer::GetTextureManager();
  const kalScreenshotJob* job = getSplitter().getCurrentJob();
  if (!mPrintResultShader || !renderer || !shaders || !textures || !shaders->use(mPrintResultShader)) return;
  shaders->activateCurrent();
  const int width = getSplitter().getScreenshotWidth(), height = getSplitter().getScreenshotHeight();
  const int s = int(getSplitter().getSSAA());
  const LetterBox box =
      ComputeLetterBox(mCurrentContext->getViewportWidth(), mCurrentContext->getViewportHeight(), width, height);
  // View pixels per supersampled pixel. For 1920 at a factor of 4 in a box 960 wide this is 960 /
  // 7680 = 0.125, so a tile kept from 1872 and 1872 wide lands on 234 to 468.
  const double sx = double(box.right - box.left) / (double(width) * s);
  const double sy = double(box.top - box.bottom) / (double(height) * s);
  const int x1 = box.left + int(std::floor(job->innerX * sx));
  const int y1 = box.bottom + int(std::floor(job->innerY * sy));
  const int x2 = x1 + int(std::floor(job->innerWidth * sx));
  const int y2 = y1 + int(std::floor(job->innerHeight * sy));
  const qz::FBODescriptor& feedback = mFeedbackBuffer->getDescriptor();
  // Only the preview itself: a stand-in texture would show nothing useful.
  const qz::TextureReference preview =
      textures->tryRequestNamedTexture(kFeedbackTexture, feedbackTextureDescriptor(feedback.mWidth, feedback.mHeight));
  if (preview.isValid()) {
    mPrintResultShader->setSampler(0, "outFBO", GL_TEXTURE_2D, preview.getTextureId());
    const float letterBox[4] = {float(box.left), float(box.right), float(box.bottom), float(box.top)};
    const float location[4] = {float(x1), float(y1), float(x2), float(y2)};
    mPrintResultShader->setUniformNameVec4f("pAspectRatioCorrection", letterBox);
    mPrintResultShader->setUniformNameVec4f("pTileLocation", location);
    if (mOutputBuffer->beginCapture(false, 0)) renderer->drawFullScreenQuad(mCurrentContext);
    mOutputBuffer->endCapture();
  }
  mPrintResultShader->release();
}

// Saves colour first and ids second, as both share one read-back buffer. An id texture that is not
// valid does not count as a failure; the tile then has its colour file alone.
bool kalScreenshotMetaPass::dumpTileResult(const qz::TextureReference& colour, const qz::TextureReference& ids) {
  const int components = getNbPixelComponents();
  if (!mReadBackBuffer || !colour.isValid() || (components != 3 && components != 4)) {
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "screenshot tile " << getSplitter().getCurrentJobIndex() << " not read back: "
        << (!mReadBackBuffer ? "no read-back buffer" : !colour.isValid() ? "no colour texture" : "bad components");
    return false;
  }
  if (!readBackTile(colour, false)) return false;
  if (ids.isValid() && extractIds()) return readBackTile(ids, true);
  return true;
}

bool kalScreenshotMetaPass::readBackTile(const qz::TextureReference& texture, bool isIdTile) {
  const kalScreenshotJob* job = getSplitter().getCurrentJob();
  glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  // Taken from the texture's width and not the job's, because glGetTexImage returns whole rows of
  // the level.
  const int bytesPerLine = isIdTile ? getIdBufferBytesPerLine(width) : getColorBufferBytesPerLine(width);
  // Level 0 is read whole: it must hold the padded tile and fit the buffer
  // made for the largest one.
  if (width < job->width || height < job->height ||
      std::int64_t(bytesPerLine) * std::int64_t(height) > mReadBackBufferSize) {
    glBindTexture(GL_TEXTURE_2D, 0);
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "screenshot tile " << getSplitter().getCurrentJobIndex() << (isIdTile ? " (ids)" : "")
        << " refused: a texture of " << width << " x " << height << " for a tile of " << job->width << " x "
        << job->height << " and a read-back buffer of " << mReadBackBufferSize << " bytes";
    return false;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // The row lengths were computed with this alignment. The caller's value is put back after the
  // read.
  glPixelStorei(GL_PACK_ALIGNMENT, mPackAlignment);
  // With a pixel pack buffer bound, glGetTexImage would take the pointer as an offset into that
  // buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, isIdTile || getNbPixelComponents() == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                mReadBackBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, 0);
  // No flip is asked for: OpenGL delivers the bottom row first, and the offsets saveToFile writes
  // already account for that.
  return saveToFile(mReadBackBuffer, bytesPerLine, false, isIdTile);
}

void kalScreenshotMetaPass::allocateTmpBuffer(int alignment) {
  freeTmpBuffer();
  // Stored before the sizes below, which depend on it. The larger row decides: at a width of 2048,
  // ids take 8192 bytes and RGB 6144, so 2048 rows need 16,777,216 bytes.
  mPackAlignment = alignment;
  const int maxWidth = getSplitter().getMaxTileWidth();
  const std::int64_t size = std::int64_t(std::max(getColorBufferBytesPerLine(maxWidth), getIdBufferBytesPerLine(maxWidth))) *
                            getSplitter().getMaxTileHeight();
  if (size <= 0) return;
  // 64-byte alignment serves every pack alignment (1, 2, 4 or 8).
  mReadBackBuffer = size <= 0x7FFFFFFF ? ippsMalloc_8u(int(size)) : nullptr;
  if (!mReadBackBuffer) {
    qz::qzLogObject(qz::CRITICAL, "Screenshot", qz::qzLog::editPtr())
        << "cannot allocate the screenshot read-back buffer of " << size << " bytes";
    setFailed();
    return;
  }
  mReadBackBufferSize = size;
}

void kalScreenshotMetaPass::freeTmpBuffer() {
  ippsFree(mReadBackBuffer);
  mReadBackBuffer = nullptr;
  mReadBackBufferSize = 0;
}

} // namespace kal
