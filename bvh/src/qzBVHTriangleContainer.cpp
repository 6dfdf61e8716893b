/*
 * Presents an indexed triangle list as numbered primitives with a box each. getQuantity bounds the
 * triangle numbers, and getBBox gathers the corners through readTriangle, which checks both
 * buffers, the triangle number and the vertex indices before it reads a position.
 */
#include <qzCommonAddOns/qzBVHTriangleContainer.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzBVHDetail.h"

#include <algorithm>
#include <cstdint>

qzBVHTriangleContainer::qzBVHTriangleContainer(const qz::qzVertexBuffer* vertexBuffer,
                                               const qz::qzIndexBuffer* indexBuffer)
    : vertices(vertexBuffer), indices(indexBuffer) {}

qzBVHTriangleContainer::qzBVHTriangleContainer(const qz::qzTriMesh* mesh)
    : vertices(mesh ? mesh->getVertexBuffer().get() : nullptr), indices(mesh ? mesh->getIndexBuffer().get() : nullptr) {}

unsigned qzBVHTriangleContainer::getQuantity() const {
  if (indices == nullptr || indices->GetIndexQuantity() <= 0) return 0;
  // The division drops an incomplete tail: 11 indices make 3 triangles, and entries 9 and 10 are
  // ignored.
  return unsigned(indices->GetIndexQuantity() / 3);
}

qzBBox qzBVHTriangleContainer::getBBox(unsigned i) const {
  qzBBox box;
  Wm4::Vector3<float> corners[3];
  // An unreadable triangle keeps its number and yields the box as constructed, so the other
  // triangles' numbers do not shift.
  if (i >= getQuantity() || !qzBVHDetail::readTriangle(vertices, indices, i, corners)) return box;
  for (const Wm4::Vector3<float>& corner : corners) box.selfExpand(corner);
  return box;
}

namespace qzBVHDetail {

bool hasPositions(const qz::qzVertexBuffer* buffer) {
  return buffer != nullptr && buffer->getDataByte() != nullptr && buffer->GetAttributes().GetPositionChannels() >= 3;
}

bool readTriangle(const qz::qzVertexBuffer* vertices, const qz::qzIndexBuffer* indices, std::uint64_t i,
                  Wm4::Vector3<float> (&corners)[3]) {
  if (!hasPositions(vertices) || indices == nullptr || indices->GetIndexQuantity() <= 0) return false;
  if (i >= std::uint64_t(indices->GetIndexQuantity()) / 3) return false;
  std::uint32_t corner[3];
  if (indices->GetIndexType() == qz::qzIndexBuffer::IBT_16) {
    const std::uint16_t* data = indices->GetShortData();
    if (data == nullptr) return false;
    for (int k = 0; k < 3; ++k) corner[k] = data[3 * i + std::uint64_t(k)];
  } else {
    const std::int32_t* data = indices->getData();
    if (data == nullptr) return false;
    // A negative index becomes at least 2147483648, above any vertex count an int can hold, so one
    // comparison below rejects it.
    for (int k = 0; k < 3; ++k) corner[k] = std::uint32_t(data[3 * i + std::uint64_t(k)]);
  }
  // Index buffers come from files: an index that names no vertex (negative
  // ones read as huge) leaves the triangle out rather than read outside the
  // vertex array.
  const std::uint32_t vertexCount = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  for (std::uint32_t index : corner)
    if (index >= vertexCount) return false;
  // Written only after all three indices have passed, so a failure leaves the caller's corners
  // untouched.
  for (int k = 0; k < 3; ++k) corners[k] = vertices->Position3(int(corner[k]));
  return true;
}

} // namespace qzBVHDetail
