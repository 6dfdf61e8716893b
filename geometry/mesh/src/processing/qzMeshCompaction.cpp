/*
 * Marks the vertices that kept triangles reach, turns the marks into consecutive numbers, then
 * writes the corners through those numbers; a separate function copies such corners into an index
 * buffer.
 */
#include "processing/qzMeshCompaction.h"

#include <qzSceneGraph/qzIndexBuffer.h>

#include <algorithm>

qz::meshlib::tCompaction qz::meshlib::compact(const tTriangleList& list, const std::vector<bool>& keep,
                                              const std::vector<std::uint32_t>* roots) {
  constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
  tCompaction result;
  std::vector<std::uint32_t> number(list.vertices, kUnused);
  for (std::uint32_t t = 0; t < list.triangles; ++t)
    if (keep[t])
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t v = list.corners[3 * t + k];
        // Zero is just a mark here; the next loop replaces it. If vertices 2 and 5 are used,
        // number[2] becomes 0, number[5] becomes 1 and used is {2, 5}.
        number[roots ? (*roots)[v] : v] = 0;
      }
  for (std::uint32_t v = 0; v < list.vertices; ++v)
    if (number[v] != kUnused) {
      number[v] = std::uint32_t(result.used.size());
      result.used.push_back(v);
    }
  for (std::uint32_t t = 0; t < list.triangles; ++t)
    if (keep[t])
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t v = list.corners[3 * t + k];
        result.corners.push_back(number[roots ? (*roots)[v] : v]);
      }
  return result;
}

// The buffer comes from a plain new and is handed to the caller.
qz::qzIndexBuffer* qz::meshlib::makeIndexBuffer(const std::vector<std::uint32_t>& corners) {
  auto* indices = new qz::qzIndexBuffer(int(corners.size()), qz::qzIndexBuffer::IBT_32);
  std::copy(corners.begin(), corners.end(), reinterpret_cast<std::uint32_t*>(indices->getData()));
  return indices;
}
