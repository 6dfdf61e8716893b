// The GL renderer's set-up, its buffer and texture uploads and releases, and
// the tables that turn image formats, filters and wraps into GL values.

#include <qzRendering/qzGLMemoryObserver.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGLResourceIdentifier.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace qz {

unsigned qzGLRenderer::sValidCutPlanesMask = 0xFFFF;

namespace {
// Shared by all renderers of the process, so a second renderer does not run glewInit again.
bool gGlewInitialised = false;
}

// Indexed by qzImage::FormatMode. IT_DXT1_ALPHA images hold DXT5 blocks
// (the DXT driver compresses them so): GL reads them as such.
const std::uint32_t qzGLRenderer::ms_aeImageComponents[qzImage::IT_QUANTITY] = {
    GL_RGB8, GL_RGBA8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGB5_A1, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32,
    GL_RGB8, GL_RGBA8, GL_RGB32F, GL_RGBA32F, GL_RGB16F, GL_RGBA16F, GL_RGB16, GL_RGBA16, GL_RGBA32I, GL_RGBA16UI,
    GL_RGBA32UI, GL_INTENSITY8, GL_INTENSITY16, GL_INTENSITY16F_ARB, GL_INTENSITY32F_ARB, GL_R8I, GL_R16I, GL_R32I,
    GL_R8UI, GL_R16UI, GL_R32UI, GL_R8, GL_R16, GL_RED, GL_R32F, 0, 0};
// GL_INTENSITY is an internal format only; intensity images go up as one
// red channel, which GL turns into the intensity.
const std::uint32_t qzGLRenderer::ms_aeImageFormats[qzImage::IT_QUANTITY] = {
    GL_RGB, GL_RGBA, GL_RGB, GL_RGBA, GL_RGBA, GL_RGBA, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT,
    GL_DEPTH_COMPONENT, GL_RGB, GL_RGBA, GL_RGB, GL_RGBA, GL_RGB, GL_RGBA, GL_RGB, GL_RGBA, GL_RGBA_INTEGER,
    GL_RGBA_INTEGER, GL_RGBA_INTEGER, GL_RED, GL_RED, GL_RED, GL_RED, GL_RED_INTEGER,
    GL_RED_INTEGER, GL_RED_INTEGER, GL_RED_INTEGER, GL_RED_INTEGER, GL_RED_INTEGER, GL_RED, GL_RED, GL_RED, GL_RED,
    0, 0};
// A 32-bit depth image is read as unsigned ints: GL_DEPTH_COMPONENT is no
// pixel type, and four bytes per texel are exactly one GL_UNSIGNED_INT.
const std::uint32_t qzGLRenderer::ms_aeImageTypes[qzImage::IT_QUANTITY] = {
    GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE,
    GL_FLOAT, GL_FLOAT, GL_UNSIGNED_INT, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_FLOAT, GL_FLOAT, GL_HALF_FLOAT,
    GL_HALF_FLOAT, GL_UNSIGNED_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT,
    GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_HALF_FLOAT, GL_FLOAT, GL_BYTE, GL_SHORT, GL_INT, GL_UNSIGNED_BYTE,
    GL_UNSIGNED_SHORT, GL_UNSIGNED_INT, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT, GL_FLOAT, 0, 0};
// Indexed by qzImage::FormatMode like the tables above. Block-compressed modes hold zero, because
// their texels have no whole byte size; LevelByteSize takes another path for them.
const std::int32_t qzGLRenderer::ms_aeNoBytesPerPixel[qzImage::IT_QUANTITY] = {
    3, 4, 0, 0, 0, 2, 2, 3, 4, 3, 4, 12, 16, 6, 8, 6, 8, 16, 8, 16, 1, 2, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 4, 0, 0};
// Indexed by dimension minus one, through samplerTarget: 3 gives GL_TEXTURE_3D, and 4 stands for a
// cube map.
const std::uint32_t qzGLRenderer::ms_aeSamplerTypes[5] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                                          GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D};
// Indexed by qzTexture::FilterType. The first two entries sample the base level alone; the other
// four need mip levels to be present.
const std::uint32_t qzGLRenderer::ms_aeTextureMipmap[6] = {GL_NEAREST,
                                                           GL_LINEAR,
                                                           GL_NEAREST_MIPMAP_NEAREST,
                                                           GL_NEAREST_MIPMAP_LINEAR,
                                                           GL_LINEAR_MIPMAP_NEAREST,
                                                           GL_LINEAR_MIPMAP_LINEAR};
// Indexed by qzTexture::WrapType; setWrapModes checks the range before it reads an entry.
const std::uint32_t qzGLRenderer::ms_aeWrapMode[5] = {GL_CLAMP, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER,
                                                      GL_CLAMP_TO_EDGE};
const std::uint32_t qzGLRenderer::ms_aeObjectType[7] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                                        GL_LINE_LOOP, GL_TRIANGLES,      GL_TRIANGLE_STRIP,
                                                        GL_TRIANGLE_FAN};

qzGLRenderer::qzGLRenderer(qzStatisticsCollector* statistics)
    : qzHardwareRendererInterface(statistics), mShaderMgr(std::make_unique<qzShaderMgr>()),
      mTextureManager(std::make_unique<TextureManager>()), mMemoryObserver(std::make_unique<qzGLMemoryObserver>()),
      mCutPlaneUniformNames(std::make_unique<std::array<std::array<std::string, kCutPlaneNames>, 3>>()) {
  // The names are composed once here, so that getCutPlaneUniformName can hand out a reference
  // instead of building a string at each lookup. The order of the prefixes fixes the meaning of
  // its table argument.
  static const char* const prefixes[3] = {"CutPlaneEqs", "CutPlaneId", "CutPlaneGroupId"};
  for (int table = 0; table < 3; ++table)
    for (int i = 0; i < kCutPlaneNames; ++i)
      (*mCutPlaneUniformNames)[std::size_t(table)][std::size_t(i)] =
          std::string(prefixes[table]) + "[" + std::to_string(i) + "]";
}

qzGLRenderer::~qzGLRenderer() {
  // Managers left by a renderer that was never finalised go first: the
  // texture manager deletes its textures through this renderer's memory
  // observer.
  mTextureManager.reset();
  // Does nothing after finalizeHardwareRenderer, which has already emptied both pointers.
  mShaderMgr.reset();
}

// Needs a current GL context. GLEW comes first because entry points such as glGenBuffers are null
// pointers until glewInit has resolved them.
void qzGLRenderer::initializeHardwareRenderer() {
  if (!gGlewInitialised) {
    // Set before the call, so a failure is reported once and the set-up goes on without another
    // attempt.
    gGlewInitialised = true;
    if (glewInit() != GLEW_OK) std::cerr << "bad glew init" << std::endl;
  }
  mConfiguration.initializeGLConfiguration();
  if (mShaderMgr) mShaderMgr->analyseMaterialInfos();
}

// Has to run while the GL context is still current, since dropping the managers deletes GL
// objects. The managers are made in the constructor alone, so a later initializeHardwareRenderer
// finds no shader manager and skips its analysis.
void qzGLRenderer::finalizeHardwareRenderer() {
  qzHardwareRendererInterface::finalizeHardwareRenderer();
  mShaderMgr.reset();
  mTextureManager.reset();
  editTextureMap().clear();
}

qzGLPrimitives* qzGLRenderer::getPrimitives() { return nullptr; }

// Null both when no renderer is installed and when the installed one is of another kind, so
// callers have to check the result.
qzGLRenderer* qzGLRenderer::GetGLRenderer() {
  return dynamic_cast<qzGLRenderer*>(qzRendererInterface::GetHardwareRenderer());
}

qzShaderMgr* qzGLRenderer::GetShaderManager() {
  qzGLRenderer* renderer = GetGLRenderer();
  return renderer ? renderer->getShaderManager() : nullptr;
}

TextureManager* qzGLRenderer::GetTextureManager() {
  qzGLRenderer* renderer = GetGLRenderer();
  return renderer ? renderer->getTextureManager() : nullptr;
}

// table must lie in 0 to 2 and index below kCutPlaneNames. Table 1 with index 2 gives
// "CutPlaneId[2]". The names are not changed after construction, so the reference holds as long as
// the renderer lives.
const std::string& qzGLRenderer::getCutPlaneUniformName(int table, int index) const {
  return (*mCutPlaneUniformNames)[std::size_t(table)][std::size_t(index)];
}

// ---------------------------------------------------------------------------
// Dynamic resources.

bool qzGLRenderer::loadGPUData(qzDynamicLoadingResource* resource, bool keepCPUData) {
  // Null, DRS_CONTROLLED and already resident resources are turned away before a request is made,
  // so a repeated call does not upload the same data twice.
  if (!resource || resource->getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED ||
      resource->isGPUResident())
    return false;
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(
      qzDynamicLoadingResource::CreateGPULoadRequest(resource, nullptr));
  if (!request) return false;
  // The load runs to its end inside this call: the request is executed, finalised and then
  // destroyed with its pointer on return.
  request->execute(nullptr);
  // A buffer larger than one upload fragment takes one finalisation a
  // fragment; each that is not the last has moved the upload on. Stopping
  // early would drop the request with the buffer half made, and a draw would
  // then read its vertices from no buffer at all.
  while (!request->finalizeDynamicResourceRequest(resource, keepCPUData, false)) {
  }
  return false;
}

bool qzGLRenderer::deleteGPUData(qzDynamicLoadingResource* resource) {
  if (!resource || resource->getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED) return false;
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(
      qzDynamicLoadingResource::CreateGPUDeleteRequest(resource, nullptr));
  // One finalisation carries out the deletion; unlike a load it needs neither an execute step nor
  // a loop.
  if (request) request->finalizeDynamicResourceRequest(resource, false, false);
  return false;
}

// ---------------------------------------------------------------------------
// Buffers.

bool qzGLRenderer::onLoadBuffer(std::uint32_t bufferTarget, std::uint32_t& id, const void* data, std::size_t total,
                                std::size_t offset, std::size_t length) {
  // Without a CPU copy there is nothing to upload, and id keeps its value.
  if (!data) return false;
  // The range is read from the CPU copy: outside it GL would read past it.
  if (offset > total || length > total - offset) {
    // The test compares length with total - offset instead of adding offset and length, a sum that
    // could wrap around. With a total of 100, an offset of 80 and a length of 30 are refused
    // because 30 exceeds the 20 bytes left.
    qzLogObject(WARNING, "gl", qzLog::editPtr()) << "Buffer upload refused: range " << offset << " + " << length
                                                 << " lies outside the " << total << " bytes of the buffer";
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  // An id of zero means that no GL buffer exists yet. For 10 bytes in fragments of 4, the first
  // call creates a buffer of 10 and writes bytes 0 to 3; the next two pass the returned id and
  // write at offsets 4 and 8.
  if (id == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    id = name;
    glBindBuffer(bufferTarget, id);
    // Data that arrives in one piece is allocated and filled by a single call.
    if (offset == 0 && length == total) {
      glBufferData(bufferTarget, GLsizeiptr(total), data, GL_STATIC_DRAW);
      return true;
    }
    // Reserves the full size with undefined content, because glBufferSubData can write only inside
    // storage that already exists.
    glBufferData(bufferTarget, GLsizeiptr(total), nullptr, GL_STATIC_DRAW);
  } else {
    // A later fragment never resizes the buffer, so total must be the same for all fragments of
    // one upload.
    glBindBuffer(bufferTarget, id);
  }
  // The buffer stays bound to bufferTarget when the function returns.
  glBufferSubData(bufferTarget, GLintptr(offset), GLsizeiptr(length), bytes + offset);
  return true;
}

bool qzGLRenderer::onLoadVBuffer(std::uint32_t& id, const void* data, std::size_t total, std::size_t offset,
                                 std::size_t length) {
  return onLoadBuffer(GL_ARRAY_BUFFER, id, data, total, offset, length);
}

bool qzGLRenderer::onLoadIBuffer(std::uint32_t& id, const void* data, std::size_t total, std::size_t offset,
                                 std::size_t length) {
  return onLoadBuffer(GL_ELEMENT_ARRAY_BUFFER, id, data, total, offset, length);
}

void qzGLRenderer::bindVertexBuffer(const qzResourceIdentifier* identifier) {
  glBindBuffer(GL_ARRAY_BUFFER, glNameOf(identifier));
}

void qzGLRenderer::enableIBuffer(qzIndexBuffer* buffer) {
  // A null buffer binds name zero, which has the same effect as disableIBuffer.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? glNameOf(buffer->getIdentifier()) : 0u);
}

// While an index buffer is bound, GL takes the index pointer of a draw call as an offset into that
// buffer. Binding zero ends this.
void qzGLRenderer::disableIBuffer() { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0); }

namespace {
/// Deletes the buffer named by the bindable's identifier and drops the bond.
void releaseBufferOf(qzBindable& bindable) {
  qzResourceIdentifier* identifier = bindable.getIdentifier();
  // The name has to be read while the identifier still exists.
  const GLuint name = glNameOf(identifier);
  glDeleteBuffers(1, &name);
  // The bindable lets go of the identifier before it is deleted below; the other order would hand
  // onRelease a dangling pointer.
  bindable.onRelease(identifier);
  // The cast is not checked at run time: an identifier bound to a buffer must be a
  // qzGLResourceIdentifier.
  delete static_cast<qzGLResourceIdentifier*>(identifier);
}
} // namespace

bool qzGLRenderer::releaseVBuffer(qzBindable* bindable) {
  // False tells the caller that there was nothing to release. The loop below relies on onRelease
  // detaching the identifier it is given; otherwise it would not end.
  if (!bindable || !bindable->getIdentifier()) return false;
  // A bindable that another identifier was bound to meanwhile is released
  // again until none is left.
  while (bindable->getIdentifier()) releaseBufferOf(*bindable);
  return true;
}

bool qzGLRenderer::releaseIBuffer(qzBindable* bindable) {
  // Unlike releaseVBuffer, a bindable without an identifier still gives true, and one call
  // releases one identifier at most.
  if (!bindable) return false;
  if (bindable->getIdentifier()) releaseBufferOf(*bindable);
  return true;
}

namespace {
// Lets the static Release functions work without a renderer at hand: the call goes to whichever
// hardware renderer is installed. With none installed nothing is released and the answer is false,
// so a resource may be destroyed after its renderer.
template <class Call> bool onInstalled(Call call) {
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  return renderer ? call(*renderer) : false;
}
} // namespace

bool qzGLRenderer::ReleaseVBuffer(qzBindable* bindable) {
  return onInstalled([&](qzHardwareRendererInterface& r) { return r.releaseVBuffer(bindable); });
}

bool qzGLRenderer::ReleaseIBuffer(qzBindable* bindable) {
  return onInstalled([&](qzHardwareRendererInterface& r) { return r.releaseIBuffer(bindable); });
}

bool qzGLRenderer::ReleaseTexture(qzBindable* bindable) {
  return onInstalled([&](qzHardwareRendererInterface& r) { return r.releaseTexture(bindable); });
}

bool qzGLRenderer::ReleaseLight(qzBindable* bindable) {
  return onInstalled([&](qzHardwareRendererInterface& r) { return r.releaseLight(bindable); });
}

// Releases nothing, and so answers false.
bool qzGLRenderer::releaseLight(qzBindable*) { return false; }

// ---------------------------------------------------------------------------
// Textures.

namespace {
// Counts the bytes GL reads for one texel, from the format and type tables. For
// GL_DEPTH_COMPONENT24 that is one component of GL_FLOAT, 4 bytes, where the table says 3. The
// mode indexes the tables directly, so the caller must have checked its range.
std::int32_t texelBytesRead(qzImage::FormatMode mode) {
  // One component fits the depth, red and red integer formats, which the switch leaves to its
  // default.
  std::int32_t components = 1;
  switch (qzGLRenderer::ms_aeImageFormats[mode]) {
  case GL_RGB: components = 3; break;
  case GL_RGBA:
  case GL_RGBA_INTEGER: components = 4; break;
  default: break;
  }
  // Four bytes fit GL_FLOAT, GL_INT and GL_UNSIGNED_INT, the types not listed below.
  std::int32_t size = 4;
  switch (qzGLRenderer::ms_aeImageTypes[mode]) {
  case GL_BYTE:
  case GL_UNSIGNED_BYTE: size = 1; break;
  case GL_SHORT:
  case GL_UNSIGNED_SHORT:
  case GL_HALF_FLOAT: size = 2; break;
  default: break;
  }
  // The format and type GL is handed decide what it reads, not the table's
  // byte count: 16- and 24-bit depth go up as floats and RGB5_A1 as four
  // bytes, so their images hold more than the table says.
  return std::max(components * size, qzGLRenderer::ms_aeNoBytesPerPixel[mode]);
}
} // namespace

std::uint64_t qzGLRenderer::LevelByteSize(qzImage::FormatMode mode, std::int32_t width, std::int32_t height,
                                          std::int32_t depth) {
  // Zero is the answer for a bad mode or a negative size. A buffer of any length would meet a need
  // of zero, so enoughBytes tests the mode and the dimensions itself as well.
  if (mode < 0 || mode >= qzImage::IT_JPG || width < 0 || height < 0 || depth < 0) return 0;
  const auto w = std::uint64_t(width), h = std::uint64_t(height), d = std::uint64_t(depth);
  // Compressed data is sized in blocks rather than texels, so DxtByteSize gives the bytes of one
  // slice and the depth multiplies them.
  if (IsCompressedMode(mode)) return qzImage::DxtByteSize(mode, width, height) * d;
  // Sizes come from image headers: a product past 64 bits must not wrap to a
  // small need that short data would meet.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(w * h) * d * std::uint64_t(texelBytesRead(mode));
  // Each dimension is below 2^31, so w * h stays under 2^62, and with the depth and at most 16
  // bytes per texel the product stays under 2^97, which 128 bits hold. Clamping turns a size
  // beyond 64 bits into a need that no real buffer meets.
  return bytes > UINT64_MAX ? UINT64_MAX : std::uint64_t(bytes);
}

namespace {
// Guards the format tables, which are indexed by the mode without a check of their own.
bool knownMode(qzImage::FormatMode mode) { return mode >= 0 && mode < qzImage::IT_JPG; }

/// Images come from files: a buffer shorter than its format and size need
/// would be read past by GL.
bool enoughBytes(const char* what, qzImage::FormatMode mode, std::size_t bytes, std::int32_t width,
                 std::int32_t height, std::int32_t depth) {
  if (!knownMode(mode)) {
    qzLogObject(WARNING, "gl", qzLog::editPtr()) << what << ": image format " << int(mode) << " cannot be uploaded";
    return false;
  }
  // A 640 x 480 image with three bytes per texel needs 921600 bytes. Longer buffers pass, since
  // only short ones would be read past. The need is worked out before the size test so that the
  // warning can report it.
  const std::uint64_t needed = qzGLRenderer::LevelByteSize(mode, width, height, depth);
  if (width <= 0 || height <= 0 || depth <= 0 || bytes < needed) {
    qzLogObject(WARNING, "gl", qzLog::editPtr())
        << what << ": image of " << width << " x " << height << " x " << depth << " in format " << int(mode)
        << " needs " << needed << " bytes, " << bytes << " given; not uploaded";
    return false;
  }
  return true;
}
} // namespace

// Creates the texture and leaves it bound to target. The upload and setWrapModes that follow act
// on this binding, so no other texture may be bound in between. id is overwritten, so a texture it
// named before has to be released first.
void qzGLRenderer::setTexParameters(std::uint32_t& id, std::uint32_t target, std::uint32_t internalFormat,
                                    std::int32_t maxMipLevel, const Wm4::ColorRGBA& border,
                                    qzTexture::FilterType filter, float anisotropy) {
  GLuint name = 0;
  glGenTextures(1, &name);
  id = name;
  glBindTexture(target, id);
  // GL rejects an anisotropy below one. Smaller values, and NaN, which fails the comparison,
  // become 1, which means no anisotropic filtering.
  glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy > 1.0f ? anisotropy : 1.0f);
  // Magnification knows no mip levels and accepts only these two values, so the mipmap filters are
  // reduced to nearest or linear.
  const bool nearest = filter == qzTexture::NEAREST || filter == qzTexture::NEAREST_NEAREST;
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  if (internalFormat == GL_RGBA32F || internalFormat == GL_RGB32F) {
    // Float textures are not filterable everywhere: always the nearest texel.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  } else {
    // With a mipmap filter GL treats a texture as incomplete unless its levels reach this limit or
    // the 1 x 1 level. maxMipLevel is the index of the last level, not a count: four levels mean
    // 3. Zero or less keeps GL's default limit.
    if (maxMipLevel > 0) glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxMipLevel);
    // An unknown filter value falls back to index 1, GL_LINEAR, which works without mip levels.
    const int index = filter >= 0 && filter < 6 ? int(filter) : 1;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(ms_aeTextureMipmap[index]));
  }
  // The border colour shows only under wrap modes that sample the border, such as
  // GL_CLAMP_TO_BORDER.
  const float color[4] = {border.R(), border.G(), border.B(), border.A()};
  glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, color);
}

// Reports the upload to the memory observer, then passes it on as it is. GL reads the rows with
// the current unpack alignment; the overload with bytesPerPixel deals with tightly packed rows.
void qzGLRenderer::TexImage2D(std::uint32_t id, std::uint32_t target, std::int32_t level,
                              std::uint32_t internalFormat, std::int32_t width, std::int32_t height,
                              std::int32_t border, std::uint32_t format, std::uint32_t type, const void* data) {
  mMemoryObserver->onTextureCreated(id, target, internalFormat, format, type, width, height);
  glTexImage2D(target, level, GLint(internalFormat), width, height, border, format, type, data);
}

void qzGLRenderer::TexImage2D(std::uint32_t id, std::uint32_t target, std::int32_t level,
                              std::uint32_t internalFormat, std::int32_t width, std::int32_t height,
                              std::int32_t border, std::uint32_t format, std::uint32_t type, const void* data,
                              std::int32_t bytesPerPixel) {
  mMemoryObserver->onTextureCreated(id, target, internalFormat, format, type, width, height);
  // Starts at GL's default, which stands if the query writes nothing.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  const std::int64_t row = std::int64_t(width) * bytesPerPixel;
  // A row of 5 texels at 3 bytes takes 15 bytes, and with an alignment of 4 GL would step 16, so
  // it goes row by row; 4 texels take 12 and go up in one call. Without data there are no rows to
  // read. Testing for zero first keeps the remainder from dividing by it.
  if (alignment <= 0 || row % alignment == 0 || !data) {
    glTexImage2D(target, level, GLint(internalFormat), width, height, border, format, type, data);
    return;
  }
  // Rows are tightly packed in memory; GL would expect them padded to the
  // alignment, so each row goes up on its own.
  glTexImage2D(target, level, GLint(internalFormat), width, height, border, format, type, nullptr);
  // Each call reads a single row, so the padding GL expects between rows never matters, and the
  // unpack alignment stays as it was. In the 15-byte example row 2 starts at byte 30.
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::int32_t y = 0; y < height; ++y)
    glTexSubImage2D(target, level, 0, y, width, 1, format, type, bytes + std::int64_t(y) * row);
}

// Textures should be deleted through here: a direct glDeleteTextures would leave the observer
// holding entries for textures that are gone.
void qzGLRenderer::deleteTextures(std::int32_t count, const std::uint32_t* ids) {
  for (std::int32_t i = 0; i < count; ++i) mMemoryObserver->onTextureDeleted(ids[i]);
  glDeleteTextures(count, ids);
}

bool qzGLRenderer::uploadImageWithoutMipMap(qzImage::FormatMode mode, const void* data, const std::int32_t size[3],
                                            std::uint32_t target, std::uint32_t id) {
  // GL rejects a compressed upload whose byte count differs from what the format and size demand.
  // The count is therefore computed, not taken from the length of the buffer.
  if (IsCompressedMode(mode)) {
    glCompressedTexImage2D(target, 0, ms_aeImageComponents[mode], size[0], size[1], 0,
                           GLsizei(LevelByteSize(mode, size[0], size[1])), data);
    return true;
  }
  TexImage2D(id, target, 0, ms_aeImageComponents[mode], size[0], size[1], 0, ms_aeImageFormats[mode],
             ms_aeImageTypes[mode], data, ms_aeNoBytesPerPixel[mode]);
  return true;
}

bool qzGLRenderer::uploadImageWithAutomaticMipMap(qzImage::FormatMode mode, const void* data,
                                                  const std::int32_t size[3], std::uint32_t target,
                                                  std::uint32_t id) {
  if (IsCompressedMode(mode)) return true;
  // glGenerateMipmap is core GL from 3.0 on and derives the levels from level 0, which must be
  // uploaded first. On older versions GLU computes the levels on the CPU and uploads them itself.
  if (GLEW_VERSION_3_0) {
    TexImage2D(id, target, 0, ms_aeImageComponents[mode], size[0], size[1], 0, ms_aeImageFormats[mode],
               ms_aeImageTypes[mode], data, ms_aeNoBytesPerPixel[mode]);
    glGenerateMipmap(target);
  } else {
    gluBuild2DMipmaps(target, GLint(ms_aeImageComponents[mode]), size[0], size[1], ms_aeImageFormats[mode],
                      ms_aeImageTypes[mode], data);
  }
  return true;
}

void qzGLRenderer::uploadImageWithManualMipMap(qzImage::FormatMode mode, const LevelData* levels,
                                               std::int32_t count, std::uint32_t target, std::uint32_t id) {
  // Entry i becomes GL level i, so the array has to run from the full image downwards, halving
  // each side and stopping at one: 8 x 4, 4 x 2, 2 x 1, 1 x 1. The callers have checked each
  // level's data before this point.
  for (std::int32_t i = 0; i < count; ++i) {
    const LevelData& level = levels[i];
    if (IsCompressedMode(mode))
      glCompressedTexImage2D(target, i, ms_aeImageComponents[mode], level.mWidth, level.mHeight, 0,
                             GLsizei(LevelByteSize(mode, level.mWidth, level.mHeight)), level.mData);
    else
      TexImage2D(id, target, i, ms_aeImageComponents[mode], level.mWidth, level.mHeight, 0,
                 ms_aeImageFormats[mode], ms_aeImageTypes[mode], level.mData, ms_aeNoBytesPerPixel[mode]);
  }
}

void qzGLRenderer::setWrapModes(std::uint32_t target, std::int32_t dimension, const qzTexture::WrapType wrap[3]) {
  static const GLenum axes[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
  // A 2D texture sets S and T. A cube map passes 4, and the second bound stops it after the three
  // axes that exist.
  for (std::int32_t i = 0; i < dimension && i < 3; ++i) {
    // A wrap value outside the table falls back to clamping at the edge.
    const int mode = wrap[i] >= 0 && wrap[i] < 5 ? int(wrap[i]) : int(qzTexture::CLAMP_EDGE);
    glTexParameteri(target, axes[i], GLint(ms_aeWrapMode[mode]));
  }
}

namespace {
std::uint32_t samplerTarget(std::int32_t dimension) {
  // Dimensions outside 1 to 5 are treated as 2D instead of reading past the table.
  return dimension >= 1 && dimension <= 5 ? qzGLRenderer::ms_aeSamplerTypes[dimension - 1] : GL_TEXTURE_2D;
}
} // namespace

bool qzGLRenderer::onLoad2DTexture(bool automaticMipMaps, std::uint32_t& id, qzImage::FormatMode mode,
                                   const void* data, std::size_t bytes, const std::int32_t size[3],
                                   std::int32_t dimension, std::int32_t maxMipLevel, float anisotropy,
                                   const Wm4::ColorRGBA& border, const qzTexture::WrapType wrap[3],
                                   qzTexture::FilterType filter) {
  // Checked before a GL texture is made, so a refused image leaves id unchanged and nothing to
  // clean up.
  if (!enoughBytes("2D texture", mode, bytes, size[0], size[1], 1)) return false;
  const std::uint32_t target = samplerTarget(dimension);
  setTexParameters(id, target, ms_aeImageComponents[mode], maxMipLevel, border, filter, anisotropy);
  if (automaticMipMaps)
    uploadImageWithAutomaticMipMap(mode, data, size, target, id);
  else
    uploadImageWithoutMipMap(mode, data, size, target, id);
  // Works on the texture that setTexParameters bound.
  setWrapModes(target, dimension, wrap);
  return true;
}

bool qzGLRenderer::onLoad2DTextureWithoutMipMaping(std::uint32_t& id, qzImage::FormatMode mode, const void* data,
                                                   std::size_t bytes, const std::int32_t size[3],
                                                   std::int32_t dimension, std::int32_t maxMipLevel,
                                                   float anisotropy, const Wm4::ColorRGBA& border,
                                                   const qzTexture::WrapType wrap[3], qzTexture::FilterType filter) {
  return onLoad2DTexture(false, id, mode, data, bytes, size, dimension, maxMipLevel, anisotropy, border, wrap, filter);
}

bool qzGLRenderer::onLoad2DTextureWithAutomaticMipMaping(std::uint32_t& id, qzImage::FormatMode mode,
                                                         const void* data, std::size_t bytes,
                                                         const std::int32_t size[3], std::int32_t dimension,
                                                         std::int32_t maxMipLevel, float anisotropy,
                                                         const Wm4::ColorRGBA& border,
                                                         const qzTexture::WrapType wrap[3],
                                                         qzTexture::FilterType filter) {
  return onLoad2DTexture(true, id, mode, data, bytes, size, dimension, maxMipLevel, anisotropy, border, wrap, filter);
}

bool qzGLRenderer::onLoad2DTextureWithManualMipMaping(std::uint32_t& id, qzImage::FormatMode mode,
                                                      const LevelData* levels, std::int32_t levelCount,
                                                      std::int32_t dimension, std::int32_t maxMipLevel,
                                                      float anisotropy, const Wm4::ColorRGBA& border,
                                                      const qzTexture::WrapType wrap[3],
                                                      qzTexture::FilterType filter) {
  if (!levels || levelCount <= 0) return false;
  // All levels are checked before the texture is created, so a bad third level cannot leave a
  // texture with only two filled.
  for (std::int32_t i = 0; i < levelCount; ++i)
    if (!levels[i].mData ||
        !enoughBytes("Mip level", mode, levels[i].mBytes, levels[i].mWidth, levels[i].mHeight, 1))
      return false;
  const std::uint32_t target = samplerTarget(dimension);
  setTexParameters(id, target, ms_aeImageComponents[mode], maxMipLevel, border, filter, anisotropy);
  uploadImageWithManualMipMap(mode, levels, levelCount, target, id);
  setWrapModes(target, dimension, wrap);
  return true;
}

bool qzGLRenderer::onLoad1D3DTexture(std::uint32_t& id, qzImage::FormatMode mode, const void* data,
                                     std::size_t bytes, const std::int32_t size[3], std::int32_t dimension,
                                     std::int32_t maxMipLevel, float anisotropy, const Wm4::ColorRGBA& border,
                                     const qzTexture::WrapType wrap[3], qzTexture::FilterType filter) {
  // Sizes that the dimension does not use count as one, whatever the array holds: a 1D RGBA8
  // texture of 256 texels needs 256 x 1 x 1 x 4 = 1024 bytes.
  const std::int32_t height = dimension == 1 ? 1 : size[1];
  const std::int32_t depth = dimension == 3 ? size[2] : 1;
  // Other dimensions upload nothing below, so their byte count is not compared. Their mode is
  // still tested next, because setTexParameters is given a table entry for it.
  if ((dimension == 1 || dimension == 3) && !enoughBytes("1D/3D texture", mode, bytes, size[0], height, depth))
    return false;
  // GLU builds 1D levels from uncompressed texels of the mode's pixel format,
  // which S3TC data of the checked size does not hold.
  if (!knownMode(mode) || ((dimension == 1 || dimension == 3) && IsCompressedMode(mode))) return false;
  const std::uint32_t target = samplerTarget(dimension);
  setTexParameters(id, target, ms_aeImageComponents[mode], maxMipLevel, border, filter, anisotropy);
  if (dimension == 1)
    gluBuild1DMipmaps(target, GLint(ms_aeImageComponents[mode]), size[0], ms_aeImageFormats[mode],
                      ms_aeImageTypes[mode], data);
  else if (dimension == 3) {
    // Volume rows are tightly packed like every image's; GL would read them
    // padded to the unpack alignment, past the end of the data.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // An alignment of 1 makes GL step exactly one packed row: 15 bytes for 5 texels of 3 bytes,
    // not 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(target, 0, GLint(ms_aeImageComponents[mode]), size[0], size[1], size[2], 0,
                 ms_aeImageFormats[mode], ms_aeImageTypes[mode], data);
    // The unpack alignment belongs to the whole context, so the value found is put back for later
    // uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  }
  else if (dimension != 2)
    std::cerr << "qzTexture type not taken into account" << std::endl;
  setWrapModes(target, dimension, wrap);
  return true;
}

bool qzGLRenderer::onLoadCubeTexture(std::uint32_t& id, qzImage::FormatMode mode, const LevelData* const faces[6],
                                     std::int32_t levelCount, std::int32_t maxMipLevel, float anisotropy,
                                     const Wm4::ColorRGBA& border, const qzTexture::WrapType wrap[3],
                                     qzTexture::FilterType filter) {
  if (levelCount <= 0) return false;
  // All six faces and their levels are checked before the texture is created, so a missing face
  // leaves id untouched.
  for (int face = 0; face < 6; ++face) {
    if (!faces[face]) return false;
    for (std::int32_t i = 0; i < levelCount; ++i) {
      const LevelData& level = faces[face][i];
      if (!level.mData || !enoughBytes("Cube face", mode, level.mBytes, level.mWidth, level.mHeight, 1))
        return false;
    }
  }
  // Filters and border belong to the cube map as a whole, so they are set on its own target, while
  // the images go to the targets of the faces.
  setTexParameters(id, GL_TEXTURE_CUBE_MAP, ms_aeImageComponents[mode], maxMipLevel, border, filter, anisotropy);
  // The face targets are consecutive, so faces must come in GL's order: +X, -X, +Y, -Y, +Z, -Z.
  // Face 3 is thus -Y.
  for (int face = 0; face < 6; ++face)
    uploadImageWithManualMipMap(mode, faces[face], levelCount, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), id);
  setWrapModes(GL_TEXTURE_CUBE_MAP, 4, wrap);
  return true;
}

void qzGLRenderer::enableTexture(const qzTexture* texture, const std::uint32_t& unit) {
  if (!texture) return;
  const qzResourceIdentifier* identifier = texture->getIdentifier();
  // A texture without an identifier changes nothing, so the unit keeps whatever was bound to it.
  if (!identifier) return;
  // Unit 2 selects GL_TEXTURE0 + 2. The unit stays active afterwards, and disableTexture depends
  // on that.
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(texture->getCompoundType() == qzTexture::CT_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D,
                glNameOf(identifier));
}

// Clears the 2D binding of the active unit only, which is the unit of the last enableTexture if
// nothing has changed it since.
void qzGLRenderer::disableTexture() { glBindTexture(GL_TEXTURE_2D, 0); }

bool qzGLRenderer::releaseTexture(qzBindable* bindable) {
  // Only a qzPhysicalTextureId can be released here; null and other bindables give false.
  auto* physical = dynamic_cast<qzPhysicalTextureId*>(bindable);
  if (!physical) return false;
  qzResourceIdentifier* identifier = physical->getIdentifier();
  bool released = false;
  if (identifier) {
    const std::uint32_t name = glNameOf(identifier);
    // Goes through deleteTextures so that the memory observer hears of it.
    deleteTextures(1, &name);
    released = true;
  }
  // Called even when the identifier is null. As in releaseBufferOf, the bindable lets go before
  // the identifier is deleted, and deleting null does nothing.
  physical->onRelease(identifier);
  delete static_cast<qzGLResourceIdentifier*>(identifier);
  // True only if there was a GL texture to delete.
  return released;
}

} // namespace qz
