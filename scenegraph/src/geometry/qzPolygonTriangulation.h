#pragma once

// Ear clipping of one polygon of a mesh, private to the library: the public
// entry is qzMeshUtils::TriangulatePolygon. The tests call it here to run
// the same polygon through bit sets of more words than it needs.

#include <cstddef>
#include <cstdint>

namespace qz {

class qzVertexBuffer;

namespace geometry {

/// Writes (count - 2) x 3 entries of `polygon` to `triangles`; true when the
/// polygon's turning number in its best-fitting plane is 1. `words` (at
/// least (count + 63) / 64) is the size of each bit set. Nothing is written
/// and the result is false for fewer than 3 vertices. An entry that is not
/// a vertex of the buffer is read at the origin.
bool triangulatePolygon(const qzVertexBuffer& vertices, const std::int32_t* polygon, std::int32_t* triangles,
                        std::uint32_t count, std::size_t words);

} // namespace geometry
} // namespace qz
