/*
 * Answers which object lies under a screen pixel or rectangle, and where, for either an OpenGL or
 * a software renderer. The OpenGL path reads the id and depth textures back into CPU buffers and
 * reuses them until a flagged scene change, an engine change or a new size makes them stale; the
 * software path asks the engine pixel by pixel. Rectangles are clipped to the view, and screen
 * rows count from the top while the buffers start at the bottom. Hits are unprojected to world
 * space.
 */
#include <LumerisPlugin/ScreenPicker.h>

#include <qzSystem/qzLogObject.h>

#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>

#include <Wm4/Vector4.h>

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kv::client {

namespace {

// Scene changes that make the id image stale: world data, bound, and the
// geometry bit.
constexpr std::uint32_t kStaleSceneBits = 0x45;

// The top two bits hold the source and the low 30 the id: 0x80000005 is id 5 of source 2.
tGeometryInstanceId IdOfWord(std::uint32_t word) {
  return tGeometryInstanceId(word & 0x3FFFFFFFu, static_cast<SourceName>(word >> 30));
}

qz::TextureDescriptor NamedTexture(int width, int height, std::uint32_t internalFormat, std::uint32_t format,
                                   std::uint32_t type) {
  return qz::TextureDescriptor(qz::TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, internalFormat, format, type,
                               GL_NEAREST, GL_NEAREST, 0);
}

} // namespace

ScreenPicker::ScreenPicker() = default;

ScreenPicker::~ScreenPicker() = default;

void ScreenPicker::setOpenGLEngine(qz::qzEngineInterface* engine) {
  mEngine = engine;
  // One engine at a time: setting either clears the other, so a pick follows a single path and
  // cached pixels from the old engine are not reused.
  mSoftwareEngine = nullptr;
  mAnnotationRenderer = nullptr;
  mBuffersValid = false;
}

void ScreenPicker::setSoftwareEngine(qz::qzSoftwareRendererEngine* engine, qz::qzQtAnnotationRenderer* annotations) {
  mSoftwareEngine = engine;
  mAnnotationRenderer = annotations;
  mEngine = nullptr;
  mBuffersValid = false;
}

void ScreenPicker::updateController(qz::qzGenericRenderingContext*) {
  if (!mEngine) return;
  // Marks the copy stale without reading anything; the read-back waits for the next pick.
  if (const qz::qzScene* scene = mEngine->getScene(); scene && (scene->getDirtinessFlags() & kStaleSceneBits))
    mBuffersValid = false;
}

void ScreenPicker::clearController() {}

// Intersects [origin, origin + size) with [0, limit): origin -3, size 10 and limit 5 give 0 to 5.
// The sum is taken in 64 bits because it can overflow 32.
ScreenPicker::Span ScreenPicker::Clip(std::int32_t origin, std::int32_t size, std::uint32_t limit) {
  if (size <= 0) return {};
  const std::int64_t begin = std::max<std::int64_t>(origin, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t(origin) + size, limit);
  if (begin >= end) return {};
  return {std::int32_t(begin), std::int32_t(end)};
}

const qz::qzCamera* ScreenPicker::camera() const {
  if (mEngine) return mEngine->getCamera();
  if (mSoftwareEngine) return mSoftwareEngine->getCamera();
  return nullptr;
}

// Brings the CPU copies up to date, or returns false when the textures cannot be had; callers must
// then leave the buffers alone. Needs the OpenGL context current on the calling thread.
bool ScreenPicker::refreshBuffers() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!mEngine || !renderer || !renderer->getTextureManager()) return false;
  const qz::qzGenericRenderingContext* context = mEngine->getRenderingContext();
  const auto* glContext = dynamic_cast<const qz::qzOpenGLPassRenderingContext*>(context);
  if (!glContext) return false;
  const int width = glContext->getContextWidth(), height = glContext->getContextHeight();
  qz::TextureManager& textures = *renderer->getTextureManager();
  const qz::TextureReference ids = textures.tryRequestNamedTexture(
      "UNPACKED_INSTANCE_IDS", NamedTexture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
  const qz::TextureReference depth = textures.tryRequestNamedTexture(
      "DEPTH_COPY", NamedTexture(width, height, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE));
  if (!ids.isValid() || !depth.isValid()) return false;
  const auto textureWidth = std::uint32_t(std::max(ids.getDescriptor().width, 0));
  const auto textureHeight = std::uint32_t(std::max(ids.getDescriptor().height, 0));
  if (textureWidth == mWidth && textureHeight == mHeight && mBuffersValid) return true;

  mBuffersValid = true;
  if (textureWidth != mWidth || textureHeight != mHeight) {
    mWidth = textureWidth;
    mHeight = textureHeight;
    // Four bytes per pixel: at 1920 by 1080 the stride is 7680 and the id buffer 8294400 bytes,
    // logged as 7MB after integer division.
    mStride = mWidth * 4;
    mIdBuffer.resize(std::size_t(mHeight) * mStride);
    qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
        << "Screen picker id buffer use " << std::uint64_t(mIdBuffer.size() / 1048576) << "MB of memory";
    // Sized from the id texture; this fits because both textures are requested with the same width
    // and height.
    mDepthBuffer.resize(std::size_t(mWidth) * mHeight);
  }
  GLint pack = 0, packBuffer = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // With a pixel pack buffer bound, glGetTexImage would treat the pointer as an offset into that
  // buffer, so it is unbound for the read and restored with the alignment afterwards.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, ids.getTextureId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, mIdBuffer.data());
  glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, mDepthBuffer.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  ++mReadBacks;
  return true;
}

Wm4::Vector3<float> ScreenPicker::unprojectBuffer(const qz::qzCamera& camera, std::int32_t column,
                                                  std::int32_t row) const {
  const float d = mDepthBuffer[std::size_t(row) * mWidth + std::size_t(column)];
  // Samples sit at pixel centres: column 400 of 800 gives 400.5 / 800 * 2 - 1 = 0.00125. Depth
  // goes from [0, 1] to [-1, 1], the OpenGL convention.
  const Wm4::Vector4<float> ndc((float(column) + 0.5f) / float(mWidth) * 2.0f - 1.0f,
                                (float(row) + 0.5f) / float(mHeight) * 2.0f - 1.0f, d * 2.0f - 1.0f, 1.0f);
  // Vectors are rows, so reading left to right undoes the projection, then the view; the division
  // by w follows.
  const Wm4::Vector4<float> world = ndc * camera.getProjectionInverse() * camera.getViewInverse();
  return {world[0] / world[3], world[1] / world[3], world[2] / world[3]};
}

// Here d is used as a distance along the view axis, not as a window depth, so x and y scale with
// it and no division by w is needed.
Wm4::Vector3<float> ScreenPicker::UnprojectSoftware(const qz::qzCamera& camera, std::int32_t px, std::int32_t py,
                                                    float d, std::int32_t width, std::int32_t height) {
  const Wm4::Matrix4<float>& projection = camera.getProjection();
  const float xv = ((float(px) + 0.5f) * 2.0f / float(width) - 1.0f) * d / projection[0][0];
  // py counts from the top, so it is flipped: row 0 of 600 becomes 599, which lands at about
  // 0.998.
  const float yv = ((float(height - py - 1) + 0.5f) * 2.0f / float(height) - 1.0f) * d / projection[1][1];
  const Wm4::Vector4<float> world = Wm4::Vector4<float>(xv, yv, d, 1.0f) * camera.getViewInverse();
  return {world[0], world[1], world[2]};
}

void ScreenPicker::pickArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            std::vector<PickResult>& results) {
  results.clear();
  if (mSoftwareEngine) {
    pickAreaSoftware(x, y, width, height, results);
    return;
  }
  if (!refreshBuffers()) return;
  const qz::qzCamera* view = camera();
  if (!view) return;
  const Span columns = Clip(x, width, mWidth), rows = Clip(y, height, mHeight);
  results.reserve(std::size_t(columns.end - columns.begin) * std::size_t(rows.end - rows.begin));
  // Results come column by column, top to bottom, unlike the software path, which goes row by row.
  for (std::int32_t c = columns.begin; c < columns.end; ++c)
    for (std::int32_t screenRow = rows.begin; screenRow < rows.end; ++screenRow) {
      const std::int32_t r = std::int32_t(mHeight) - screenRow - 1;
      const std::uint8_t* pixel = &mIdBuffer[std::size_t(r) * mStride + std::size_t(c) * 4];
      // Red is the lowest byte, so bytes 5, 0, 0, 128 form 0x80000005. Zero is treated as no
      // object and yields no result.
      const std::uint32_t v = std::uint32_t(pixel[0]) | std::uint32_t(pixel[1]) << 8 |
                              std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[3]) << 24;
      if (v != 0) results.push_back({IdOfWord(v), unprojectBuffer(*view, c, r)});
    }
}

void ScreenPicker::pickAreaSoftware(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                    std::vector<PickResult>& results) {
  // Appends without clearing; pickArea has already emptied the results.
  const qz::qzCamera* view = camera();
  int viewWidth = 0, viewHeight = 0;
  mSoftwareEngine->getViewport(viewWidth, viewHeight);
  if (!view || viewWidth <= 0 || viewHeight <= 0) return;
  const Span columns = Clip(x, width, std::uint32_t(viewWidth)), rows = Clip(y, height, std::uint32_t(viewHeight));
  for (std::int32_t py = rows.begin; py < rows.end; ++py)
    for (std::int32_t px = columns.begin; px < columns.end; ++px) {
      std::uint32_t annotation = 0;
      Wm4::Vector3<float> anchor;
      // An annotation takes precedence over the object behind it: its anchor is reported and the
      // engine is not asked for that pixel.
      if (mAnnotationRenderer && mAnnotationRenderer->pickAnnotationAt(px, py, annotation, anchor)) {
        results.push_back({tGeometryInstanceId(annotation, TertiarySource), anchor});
        continue;
      }
      float d = 0.0f;
      // The annotation lookup takes the row from the top, the engine from the bottom.
      const std::uint32_t id = mSoftwareEngine->pickObjectId(unsigned(px), unsigned(viewHeight - py - 1), &d);
      if (id == 0 || id == 0xFFFFFFFFu) continue;
      results.push_back({tGeometryInstanceId(id, BuildSource), UnprojectSoftware(*view, px, py, d, viewWidth,
                                                                                  viewHeight)});
    }
}

void ScreenPicker::pickPoint(std::int32_t x, std::int32_t y, tGeometryInstanceId& id, Wm4::Vector3<float>& point) {
  std::vector<PickResult> results;
  // A one-pixel area gives at most one result. A miss, or a pixel outside the view, yields a
  // default id and a FLT_MAX point.
  pickArea(x, y, 1, 1, results);
  if (results.empty()) {
    id = tGeometryInstanceId();
    point = Wm4::Vector3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    return;
  }
  id = results.front().id;
  point = results.front().point;
}

bool ScreenPicker::pickNearest(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               float& distance) {
  // Stays at -1 on every false return, so callers can tell failure from a distance of 0.
  distance = -1.0f;
  if (mSoftwareEngine) return pickNearestSoftware(x, y, width, height, distance);
  if (!refreshBuffers()) return false;
  const qz::qzCamera* view = camera();
  if (!view) return false;
  const Span columns = Clip(x, width, mWidth), rows = Clip(y, height, mHeight);
  bool found = false;
  std::int32_t bestColumn = 0, bestRow = 0;
  float bestDepth = 0.0f;
  for (std::int32_t screenRow = rows.begin; screenRow < rows.end; ++screenRow)
    for (std::int32_t c = columns.begin; c < columns.end; ++c) {
      const std::int32_t r = std::int32_t(mHeight) - screenRow - 1;
      const std::uint8_t* pixel = &mIdBuffer[std::size_t(r) * mStride + std::size_t(c) * 4];
      if ((pixel[0] | pixel[1] | pixel[2] | pixel[3]) == 0) continue;
      const float d = mDepthBuffer[std::size_t(r) * mWidth + std::size_t(c)];
      // Raw depth is enough to rank hits; on equal depth the first pixel in row order wins, and
      // the winner alone is unprojected.
      if (found && d >= bestDepth) continue;
      found = true;
      bestDepth = d;
      bestColumn = c;
      bestRow = r;
    }
  if (!found) return false;
  const Wm4::Vector3<float> q = unprojectBuffer(*view, bestColumn, bestRow);
  // Measured along the view direction, not in a straight line: an offset of (3, 4, 12) from an eye
  // looking along z gives 12, not 13.
  distance = std::fabs((q - view->GetLocation()).Dot(view->GetDVector()));
  return true;
}

bool ScreenPicker::pickNearestSoftware(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                       float& distance) {
  const qz::qzCamera* view = camera();
  int viewWidth = 0, viewHeight = 0;
  mSoftwareEngine->getViewport(viewWidth, viewHeight);
  if (!view || viewWidth <= 0 || viewHeight <= 0) return false;
  const Span columns = Clip(x, width, std::uint32_t(viewWidth)), rows = Clip(y, height, std::uint32_t(viewHeight));
  bool found = false;
  std::int32_t bestX = 0, bestY = 0;
  float bestDepth = 0.0f;
  for (std::int32_t py = rows.begin; py < rows.end; ++py)
    for (std::int32_t px = columns.begin; px < columns.end; ++px) {
      std::uint32_t annotation = 0;
      Wm4::Vector3<float> anchor;
      // Annotated pixels are passed over here, in contrast to pickAreaSoftware, so an annotation
      // cannot set the distance.
      if (mAnnotationRenderer && mAnnotationRenderer->pickAnnotationAt(px, py, annotation, anchor)) continue;
      float d = 0.0f;
      const std::uint32_t id = mSoftwareEngine->pickObjectId(unsigned(px), unsigned(viewHeight - py - 1), &d);
      if (id == 0 || id == 0xFFFFFFFFu) continue;
      if (found && d >= bestDepth) continue;
      found = true;
      bestDepth = d;
      bestX = px;
      bestY = py;
    }
  if (!found) return false;
  const Wm4::Vector3<float> q = UnprojectSoftware(*view, bestX, bestY, bestDepth, viewWidth, viewHeight);
  distance = std::fabs((q - view->GetLocation()).Dot(view->GetDVector()));
  return true;
}

} // namespace kv::client
