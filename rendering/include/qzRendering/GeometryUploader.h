#pragma once

#include <qzRendering/GLResourceUploader.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>

namespace qz {

/// Uploads the two buffers of one geometry, vertex buffer first, a budget
/// of bytes per call, and tells when the geometry may be drawn: in the call
/// that completes its index buffer when budget is left after it, else at
/// the start of the next call (which then returns 0).
///
/// GL thread only; holds a reference on the geometry. A geometry is taken
/// only with both buffers and their CPU bytes.
class QZRENDERING_EXPORT GeometryUploader {
public:
  GeometryUploader() = default;
  ~GeometryUploader();
  GeometryUploader(const GeometryUploader&) = delete;
  GeometryUploader& operator=(const GeometryUploader&) = delete;

  /// Drops the current geometry (and a partial upload), then holds the given
  /// one. False, holding nothing, for a null geometry or one without a
  /// vertex buffer, an index buffer or their CPU bytes.
  bool attachToGeometry(const qzPointer<qzGeometry>& geometry);
  void detach();
  /// The geometry once both buffers are on the card, else null.
  qzGeometry* getDrawableGeometry() const { return mState == 3 ? mGeometry.get() : nullptr; }

  /// The bytes uploaded in this call, at most `maxBytes`.
  std::uint64_t uploadFragment(std::uint64_t maxBytes);

private:
  qzPointer<qzGeometry> mGeometry;
  GLResourceUploader mUploader;
  /// 0 attached, 1 vertex buffer in progress, 2 index buffer in progress,
  /// 3 drawable.
  std::int32_t mState = 0;
};

} // namespace qz
