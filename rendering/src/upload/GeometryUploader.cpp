/*
 * Uploads a geometry's vertex buffer, then its index buffer, through one GLResourceUploader and
 * within a byte budget per call. mState tells the stage: 0 not started, 1 vertices, 2 indices, 3
 * done. Once done, uploadFragment returns 0 until a geometry is attached again.
 */
#include <qzRendering/GeometryUploader.h>

namespace qz {

GeometryUploader::~GeometryUploader() { detach(); }

bool GeometryUploader::attachToGeometry(const qzPointer<qzGeometry>& geometry) {
  detach();
  if (!geometry) return false;
  const qzPointer<qzVertexBuffer>& vertices = geometry->getVertexBuffer();
  const qzPointer<qzIndexBuffer>& indices = geometry->getIndexBuffer();
  if (!vertices || !indices || !vertices->getDataByte() || !indices->getData()) return false;
  mGeometry = geometry;
  return true;
}

void GeometryUploader::detach() {
  mGeometry = nullptr;
  mState = 0;
  mUploader.reset();
}

std::uint64_t GeometryUploader::uploadFragment(std::uint64_t maxBytes) {
  if (!mGeometry || mState == 3) return 0;
  std::uint64_t bytes = 0;
  bool failed = false;
  // Switching buffers costs no bytes, so with 40 bytes of vertices and 30 of indices a budget of
  // 50 sends 40 and 10.
  while (bytes < maxBytes && !failed) {
    const GLResourceUploader::State state = mUploader.getState();
    if (state == GLResourceUploader::Ready || state == GLResourceUploader::Uploading) {
      bytes += mUploader.uploadFragment(maxBytes - bytes, &failed);
    } else if (mState == 0) {
      mUploader.reset(mGeometry->getVertexBuffer());
      mState = 1;
    } else if (mState == 1) {
      mUploader.reset(mGeometry->getIndexBuffer());
      mState = 2;
    } else {
      mUploader.reset();
      mState = 3;
      break;
    }
  }
  return bytes;
}

} // namespace qz
