/*
 * Copies the CPU bytes of one vertex or index buffer into a GL buffer object, at most maxBytes per
 * call. A reset with a buffer drops any upload under way and makes the state Ready; uploadFragment
 * then takes it, through Uploading if needed, to Complete. Until completion the uploader owns the
 * GL name and reset deletes it; afterwards bindName has taken it over. Uploading, and deleting a
 * name still owned, need a current GL context.
 */
#include <qzRendering/GLResourceUploader.h>
#include <qzRendering/VBufferID.h>
#include <qzRendering/IBufferID.h>

#include "../requests/qzGLBinding.h"

#include <GL/glew.h>

#include <algorithm>

namespace qz {

GLResourceUploader::~GLResourceUploader() { reset(); }

void GLResourceUploader::reset() {
  if (mGLName != 0) {
    const GLuint name = mGLName;
    glDeleteBuffers(1, &name);
  }
  mGLName = 0;
  mState = Idle;
  mKind = 0;
  mUploaded = 0;
  mVertexBuffer = nullptr;
  mIndexBuffer = nullptr;
}

void GLResourceUploader::reset(const qzPointer<qzVertexBuffer>& buffer) {
  reset();
  mVertexBuffer = buffer;
  mKind = 1;
  mState = Ready;
}

void GLResourceUploader::reset(const qzPointer<qzIndexBuffer>& buffer) {
  reset();
  mIndexBuffer = buffer;
  mKind = 2;
  mState = Ready;
}

std::uint64_t GLResourceUploader::uploadFragment(std::uint64_t maxBytes, bool* failed) {
  if (mState == Idle || mState == Complete) return 0;
  const bool indices = mKind == 2;
  const void* bytes = indices ? static_cast<const void*>(mIndexBuffer ? mIndexBuffer->getData() : nullptr)
                              : static_cast<const void*>(mVertexBuffer ? mVertexBuffer->getDataByte() : nullptr);
  if (bytes == nullptr) {
    // Nothing to read from: uploading would hand GL a null source.
    if (failed) *failed = true;
    return 0;
  }
  const std::uint64_t size = indices ? mIndexBuffer->getCPUSize() : mVertexBuffer->getCPUSize();
  const GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  // What is left, capped by maxBytes: 100 bytes at 64 per call go as 64, then 36. The inner min
  // keeps the unsigned subtraction from wrapping should size fall below mUploaded.
  std::uint64_t chunk = std::min(size - std::min(mUploaded, size), maxBytes);
  bool created = false;
  if (mGLName == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (name == 0) {
      if (failed) *failed = true;
      return 0;
    }
    mGLName = name;
    created = true;
    glBindBuffer(target, mGLName);
    const bool whole = maxBytes >= size;
    // A null source only allocates the full size; glBufferSubData below then fills it piece by
    // piece, starting in this same call.
    glBufferData(target, GLsizeiptr(size), whole ? bytes : nullptr, GL_STATIC_DRAW);
    if (whole) {
      mUploaded = size;
      chunk = size;
      mState = Complete;
    } else {
      mState = Uploading;
    }
  }
  if (mState != Complete) {
    if (!created) glBindBuffer(target, mGLName);
    glBufferSubData(target, GLintptr(mUploaded), GLsizeiptr(chunk), static_cast<const unsigned char*>(bytes) + mUploaded);
    mUploaded += chunk;
    if (mUploaded >= size) mState = Complete;
  }
  glBindBuffer(target, 0);
  if (mState != Complete) return chunk;
  if (indices)
    impl::bindName<IBufferID>(*mIndexBuffer, mGLName, &impl::releaseIBufferBond, false);
  else
    impl::bindName<VBufferID>(*mVertexBuffer, mGLName, &impl::releaseVBufferBond, false);
  // The object belongs to the buffer now (or was deleted): reset must not
  // delete it.
  mGLName = 0;
  return chunk;
}

} // namespace qz
