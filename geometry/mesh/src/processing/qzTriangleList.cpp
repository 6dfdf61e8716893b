/*
 * Fills a tTriangleList from a mesh and checks its corners once, so that callers can index the
 * vertices by corner without testing again. The list points into the index buffer instead of
 * copying it, so it holds only while that buffer keeps its data.
 */
#include "qzTriangleList.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <iostream>

bool qz::meshlib::readTriangleList(const qz::qzTriMesh& mesh, const char* operation, tTriangleList& list) {
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  if (!vertices || !indices) {
    std::cout << operation << ": the mesh has no " << (vertices ? "index" : "vertex") << " buffer" << std::endl;
    return false;
  }
  // A later failure can leave counts and corners set, so the list is usable only when the result
  // is true.
  list = tTriangleList();
  list.vertices = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  // Seven indices give two triangles, a negative quantity none.
  list.triangles = std::uint32_t(std::max(indices->GetIndexQuantity(), 0) / 3);
  if (list.vertices > 0 && !vertices->getDataByte()) {
    std::cout << operation << ": the vertex buffer is not in memory" << std::endl;
    return false;
  }
  // Without triangles the index type and data do not matter, and corners stays null.
  if (list.triangles == 0) return true;
  if (indices->GetIndexType() != qz::qzIndexBuffer::IBT_32 || !indices->getData()) {
    std::cout << operation << ": the index buffer does not hold 32-bit indices in memory" << std::endl;
    return false;
  }
  list.corners = reinterpret_cast<const std::uint32_t*>(indices->getData());
  const std::uint64_t count = 3 * std::uint64_t(list.triangles);
  for (std::uint64_t i = 0; i < count; ++i)
    if (list.corners[i] >= list.vertices) {
      // i = 7 is reported as corner 1 of triangle 2.
      std::cout << operation << ": corner " << i % 3 << " of triangle " << i / 3 << " is vertex "
                << list.corners[i] << ", but the mesh has " << list.vertices << " vertices" << std::endl;
      return false;
    }
  return true;
}
