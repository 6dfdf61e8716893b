#pragma once

#include <qzRendering/qzGLPrimitives.h>

#include <array>
#include <cstdint>
#include <memory>

namespace qz {

/// One shape's GPU buffers; the quads add the copy of their vertices.
struct qzGLPrimitivesShape {
  std::uint32_t mVertexBuffer = 0;
  std::uint32_t mIndexBuffer = 0;
  std::uint32_t mIndexCount = 0;
  std::uint32_t mVertexCount = 0;
};

struct qzGLPrimitives::Private {
  std::int32_t mTessellation = 20;
  std::unique_ptr<qzGLPrimitivesShape> mDisk, mCylinder, mSphere, mHalfSphere, mCone, mUnitQuad, mQuad,
      mTexturedQuad;
  std::array<float, 12> mQuadCopy{};
  std::array<float, 20> mTexturedQuadCopy{};
  // Uploads of the quads' vertices, first one included (seen by the tests).
  std::uint32_t mQuadUploads = 0;
  std::uint32_t mTexturedQuadUploads = 0;
};

/// The tests' view of a primitives object.
struct qzGLPrimitivesAccess {
  static const qzGLPrimitives::Private& of(const qzGLPrimitives& primitives) { return *primitives.mPrivate; }
};

} // namespace qz
