#pragma once

#include <cstdint>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace clash {

struct SharedBVH;

/// One instance's geometry placed in world coordinates: world-space
/// positions, the source model's triangle list (three indices a triangle,
/// shared by every placement), the hierarchy over this placement's
/// triangles and the instance index (0xFFFFFFFF when empty).
///
/// A borrowed view: it takes no references. Whoever made it (the data
/// fetcher, or a GeometryRef the caller holds) keeps the buffers and the
/// hierarchy alive for as long as the view is used. The view is read-only
/// during tests, so several threads may read one at once.
struct qzGeometryData {
  qz::qzVertexBuffer* mVertexBuffer = nullptr;
  qz::qzIndexBuffer* mIndexBuffer = nullptr;
  SharedBVH* mTriangleBVH = nullptr;
  std::uint32_t mId = 0xFFFFFFFFu;
};

} // namespace clash
