/*
 * Remembers the format and size last reported for each GL texture name, purely from the create and
 * delete notices it receives, without asking GL.
 */
#include <qzRendering/qzGLMemoryObserver.h>

#include <GL/glew.h>

namespace qz {

qzGLMemoryObserver::qzGLMemoryObserver() : mTextures(std::make_unique<std::map<std::uint32_t, TextureRecord>>()) {}
qzGLMemoryObserver::~qzGLMemoryObserver() = default;

// A second notice for the same name replaces the record; GL may hand out deleted names again.
void qzGLMemoryObserver::onTextureCreated(std::uint32_t name, std::uint32_t target, std::uint32_t internalFormat,
                                          std::uint32_t pixelFormat, std::uint32_t pixelType, std::int32_t width,
                                          std::int32_t height) {
  (*mTextures)[name] = TextureRecord{target, internalFormat, pixelFormat, pixelType, width, height};
}

void qzGLMemoryObserver::onTextureDeleted(std::uint32_t name) { mTextures->erase(name); }

void qzGLMemoryObserver::getTextureDescription(std::uint32_t name, std::uint32_t& target,
                                               std::uint32_t& internalFormat, std::uint32_t& pixelFormat,
                                               std::uint32_t& pixelType) const {
  // For an unknown name the outputs stay untouched, so the caller sets them beforehand.
  const TextureRecord* record = getTextureRecord(name);
  if (!record) return;
  target = record->mTarget;
  internalFormat = record->mInternalFormat;
  pixelFormat = record->mPixelFormat;
  pixelType = record->mPixelType;
}

// The pointer holds until that name is deleted or clear() runs; other insertions do not move map
// nodes.
const qzGLMemoryObserver::TextureRecord* qzGLMemoryObserver::getTextureRecord(std::uint32_t name) const {
  const auto at = mTextures->find(name);
  return at == mTextures->end() ? nullptr : &at->second;
}

// Channels times bytes per channel: GL_RGBA16F is 4 x 2 = 8. Zero means the format is not in this
// table.
unsigned qzGLMemoryObserver::getBytesPerPixel(unsigned internalFormat) {
  switch (internalFormat) {
  case GL_RGB:
  case GL_DEPTH_COMPONENT24: return 3;
  case GL_RGBA8:
  case GL_RG16F:
  case GL_DEPTH24_STENCIL8: return 4;
  case GL_RGB16F: return 6;
  case GL_RG32F:
  case GL_RGBA16F: return 8;
  case GL_RGB32F: return 12;
  case GL_RGBA32F: return 16;
  default: return 0;
  }
}

void qzGLMemoryObserver::clear() { mTextures->clear(); }

} // namespace qz
