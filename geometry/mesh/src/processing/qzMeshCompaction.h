#pragma once

// The rebuild shared by the operations that drop triangles: the kept
// triangles in index order, over their vertices renumbered in ascending
// order of old index.

#include "processing/qzTriangleList.h"

#include <cstdint>
#include <vector>

namespace qz {
class qzIndexBuffer;
} // namespace qz

namespace qz::meshlib {

struct tCompaction {
  std::vector<std::uint32_t> corners; ///< new numbers, 3 a kept triangle
  std::vector<std::uint32_t> used;    ///< old number of each new vertex
};

/// The triangles with a true `keep` flag; with `roots`, each corner is first
/// replaced by its entry there.
tCompaction compact(const tTriangleList& list, const std::vector<bool>& keep,
                    const std::vector<std::uint32_t>* roots = nullptr);

/// A new 32-bit index buffer holding the corners.
qz::qzIndexBuffer* makeIndexBuffer(const std::vector<std::uint32_t>& corners);

} // namespace qz::meshlib
