#pragma once

// Ear clipping of one polygon of a mesh, private to the library: the public
// entry is qzMeshUtils::TriangulatePolygon.

#include <cstdint>

namespace qz {

class qzVertexBuffer;

namespace geometry {

/// Writes (count - 2) x 3 entries of `polygon` to `triangles`; true when the
/// polygon's turning number in its best-fitting plane is 1. Nothing is
/// written and the result is false for fewer than 3 vertices. An entry that
/// is not a vertex of the buffer (or of a null buffer) is read at the
/// origin.
bool triangulatePolygon(const qzVertexBuffer* vertices, const std::int32_t* polygon, std::int32_t* triangles,
                        std::uint32_t count);

} // namespace geometry
} // namespace qz
