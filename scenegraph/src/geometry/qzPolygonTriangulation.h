#pragma once

// Ear clipping of one polygon of a mesh, private to the library: the public
// entry is qzMeshUtils::TriangulatePolygon.

#include <qzSceneGraph/qzMeshUtils.h>

#include <cstdint>

namespace qz {

class qzVertexBuffer;

namespace geometry {

/// Writes (count - 2) x 3 entries of `polygon` to `triangles` as
/// qzMeshUtils::TriangulatePolygon says. An entry that is not a vertex of
/// the buffer (or of a null buffer) is read at the origin.
qzMeshUtils::tPolygonCut triangulatePolygon(const qzVertexBuffer* vertices, const std::int32_t* polygon,
                                            std::int32_t* triangles, std::uint32_t count);

} // namespace geometry
} // namespace qz
