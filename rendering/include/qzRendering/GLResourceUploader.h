#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cstdint>

namespace qz {

/// Copies one vertex or index buffer into a GL buffer object a fragment at
/// a time, so that a caller can spread a large upload over several frames
/// under a byte budget per call. At completion the buffer object is handed
/// to the buffer (qzBindable::onLoad) and belongs to it; a partly uploaded
/// one is deleted when the uploader is reset, re-aimed or destroyed.
///
/// GL thread only (the context must be current); holds a reference on the
/// buffer it uploads. A buffer without CPU bytes, or a failed glGenBuffers,
/// sets the failure flag and uploads nothing.
class QZRENDERING_EXPORT GLResourceUploader {
public:
  enum State : std::int32_t { Idle = 0, Ready = 1, Uploading = 2, Complete = 3 };

  GLResourceUploader() = default;
  ~GLResourceUploader();
  GLResourceUploader(const GLResourceUploader&) = delete;
  GLResourceUploader& operator=(const GLResourceUploader&) = delete;

  /// Deletes a buffer object begun and not completed; back to Idle.
  void reset();
  void reset(const qzPointer<qzVertexBuffer>& buffer);
  void reset(const qzPointer<qzIndexBuffer>& buffer);
  State getState() const { return mState; }

  /// Hands at most `maxBytes` bytes to OpenGL and returns how many; 0 when
  /// Idle or Complete. `failed` (may be null) is set true on a failure.
  std::uint64_t uploadFragment(std::uint64_t maxBytes, bool* failed);

private:
  qzPointer<qzIndexBuffer> mIndexBuffer;
  qzPointer<qzVertexBuffer> mVertexBuffer;
  /// 0 none, 1 vertex buffer, 2 index buffer.
  std::int32_t mKind = 0;
  std::uint64_t mUploaded = 0;
  std::uint32_t mGLName = 0;
  State mState = Idle;
};

} // namespace qz
