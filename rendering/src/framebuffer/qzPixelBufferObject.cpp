/*
 * Wraps a GL buffer that carries pixels between textures and the program. enable binds it to a
 * target and remembers that target; lock, unlock and disable then act on it, so enable must come
 * first. The two transfer calls work on whichever pixel buffer is bound at the time.
 */
#include <qzRendering/qzPixelBufferObject.h>

#include <GL/glew.h>

#include <algorithm>

namespace qz {

qzPixelBufferObject::qzPixelBufferObject(std::int32_t bytesPerPixel, std::int32_t width, std::int32_t height,
                                         std::uint32_t usage)
    : mWidth(width), mHeight(height), mBytesPerPixel(bytesPerPixel), mUsage(usage) {
  allocate();
}

qzPixelBufferObject::~qzPixelBufferObject() {
  const GLuint name = mBuffer;
  if (name != 0) glDeleteBuffers(1, &name);
}

void qzPixelBufferObject::allocate() {
  GLuint name = 0;
  glGenBuffers(1, &name);
  mBuffer = name;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, mBuffer);
  // Negative sizes allocate nothing rather than a wrapped-around size.
  glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(std::max<std::int64_t>(0, std::int64_t(getByteSize()))), nullptr,
               mUsage);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// The old buffer is deleted, so its contents and any mapped pointer are lost. The new one is left
// unbound and needs enable again.
void qzPixelBufferObject::resize(std::int32_t width, std::int32_t height) {
  mWidth = std::max(0, width);
  mHeight = std::max(0, height);
  const GLuint name = mBuffer;
  if (name != 0) glDeleteBuffers(1, &name);
  allocate();
}

void qzPixelBufferObject::enable(std::uint32_t target) {
  mTarget = target;
  glBindBuffer(mTarget, mBuffer);
}

void qzPixelBufferObject::disable() { glBindBuffer(mTarget, 0); }

// Null when GL cannot map the buffer.
void* qzPixelBufferObject::lock(std::uint32_t access) { return glMapBuffer(mTarget, access); }

void qzPixelBufferObject::unlock() { glUnmapBuffer(mTarget); }

void qzPixelBufferObject::writeTextureFromGLToPBO(std::uint32_t target, std::uint32_t format, std::uint32_t type,
                                                  std::uint32_t texture) {
  // Rows tightly packed, as the buffer was sized: with the default
  // alignment of 4, rows of two-byte pixels of an odd width would not fit.
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(target, texture);
  // With a pack buffer bound, null means offset 0 in it. Without one, GL would write to address 0.
  glGetTexImage(target, 0, format, type, nullptr);
  glBindTexture(target, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

// The buffer must be enabled as GL_PIXEL_UNPACK_BUFFER and hold width x height tightly packed
// pixels. The texture needs storage of at least that size, because glTexSubImage2D allocates none.
void qzPixelBufferObject::writeTextureFromPBOToGL(std::uint32_t target, std::uint32_t format, std::uint32_t type,
                                                  std::uint32_t texture, std::int32_t width, std::int32_t height) {
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(target, texture);
  glTexSubImage2D(target, 0, 0, 0, width, height, format, type, nullptr);
  glBindTexture(target, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

} // namespace qz
