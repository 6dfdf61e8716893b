#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzBBox.h>

namespace qz {
class qzIndexBuffer;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// One primitive per triangle of an indexed triangle list: triangle i takes
/// entries 3i, 3i + 1, 3i + 2 of the index buffer. Holds the two buffers
/// without owning them; they must outlive the container and any build
/// reading it. Index buffers come from files: a triangle with an index that
/// is not a vertex of the vertex buffer, or whose buffers hold no data in
/// memory, gets the empty box. 16-bit index buffers are read as such.
class qzBVHTriangleContainer {
public:
  /// The mesh's two buffers (none for a null mesh).
  QZCOMMONADDONS_EXPORT explicit qzBVHTriangleContainer(const qz::qzTriMesh* mesh);
  QZCOMMONADDONS_EXPORT qzBVHTriangleContainer(const qz::qzVertexBuffer* vertices, const qz::qzIndexBuffer* indices);

  /// Index count / 3; 0 without an index buffer.
  QZCOMMONADDONS_EXPORT unsigned getQuantity() const;
  /// The empty box expanded by the triangle's three vertex positions.
  QZCOMMONADDONS_EXPORT qzBBox getBBox(unsigned i) const;

private:
  const qz::qzVertexBuffer* vertices;
  const qz::qzIndexBuffer* indices;
};
