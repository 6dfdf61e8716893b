/*
 * A single pass over the index buffer fills the corner triples and the flag beside each one.
 */
#include "core/qzMeshTriangles.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>

namespace qz::meshlib {

tMeshTriangles::tMeshTriangles(const qz::qzTriMesh& mesh) {
  const qz::qzVertexBuffer* buffer = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  // Returning here leaves both arrays empty and vertices at 0.
  if (!buffer || !buffer->getDataByte() || !indices || !indices->getData()) return;
  const bool wide = indices->GetIndexType() == qz::qzIndexBuffer::IBT_32;
  if (!wide && indices->GetIndexType() != qz::qzIndexBuffer::IBT_16) return;
  // A negative quantity counts as zero; 8 indices give 2 triangles.
  const std::uint32_t triangles = std::uint32_t(std::max(indices->GetIndexQuantity(), 0)) / 3;
  vertices = std::uint32_t(std::max(buffer->GetVertexQuantity(), 0));
  corners.resize(triangles);
  valid.resize(triangles);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    bool named = true;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t i = 3 * t + k;
      // Out-of-range indices are stored as read, so test valid[t] before fetching vertices through
      // corners[t]: with 4 vertices, a corner of 4 clears the flag.
      corners[t][k] = wide ? std::uint32_t(indices->getData()[i]) : indices->GetShortData()[i];
      named = named && corners[t][k] < vertices;
    }
    valid[t] = named;
  }
}

} // namespace qz::meshlib
