#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qz {
class qzGenericGeometry;
class qzVertexBuffer;
} // namespace qz

class qzCrossField;
class qzHierarchicalVoxelizer;
class qzMeshProperties;

/// Coloured geometry for inspecting the intermediate data of the mesh
/// algorithms. Each function reads its input, changes nothing in it, and
/// returns a new geometry (reference count 0, the caller takes it over) over
/// a new vertex buffer of 3 position channels with colour unit 0 (3
/// channels) or 3 normal channels, and a new index buffer of 32-bit indices,
/// both sized exactly before they are filled. A colour left unwritten is
/// black.
///
/// Conventions: unit vectors follow SafeNormalize. The tangent frame (a, b)
/// of a direction d takes s = (0, 1, 0) when |d.x| > 0.707, else (1, 0, 0),
/// then a = unit(d x s) and b = a x d. The spacing radius of V points is
/// sqrt(2 * halfArea / V / pi), halfArea that of their bounding box.
///
/// Failures: none is reported. Empty input, a buffer without the channels
/// a function needs, or counts that a buffer cannot hold (more than INT_MAX
/// vertices or indices, or memory refused) give a geometry with empty
/// buffers. A mesh whose corners name no vertex gets one line on standard
/// output and an empty geometry.
///
/// Threads: any, as long as no other thread changes the input meanwhile.
namespace qzDataToGeometry {

/// Triangles: per triangle t, a cross of two thin diamonds along the field's
/// directions, vertices 8t to 8t + 7 (vertex 0 brown, the rest white; red
/// where the angle is +infinity, drawn at angle 0), lifted off the triangle
/// by a thousandth of its size; then per singular vertex k an octahedron
/// (0.9, 0.5, 0.2) at 8T + 6k. 8T + 6S vertices, 12T + 24S indices. The
/// field's bases must be computed, on the mesh as it stands.
QZMESHLIB_EXPORT qz::qzGenericGeometry* CrossFieldToGeometry(const qzCrossField& field);

/// Triangles: a copy of the mesh coloured by the larger curvature magnitude
/// t relative to 10 pi / (largest extent of the mesh's box): white where t
/// is not above 0, then a ramp red, yellow, green, blue up to t = 0.999.
/// Reads the computed curvature without computing it; a vertex that has no
/// curvature value is white.
QZMESHLIB_EXPORT qz::qzGenericGeometry* CurvatureToGeometry(const qzMeshProperties& properties);

/// Triangles: a green ribbon across each cut edge, 0.01 model units off the
/// surface along the vertex normals on both sides, in both windings. 4K
/// vertices, 12K indices for K cut edges. The edges and normals come from a
/// qzMeshProperties made for the call over the mesh's buffers; the mesh's
/// own reference count is left alone.
QZMESHLIB_EXPORT qz::qzGenericGeometry* CutGraphToGeometry(const qzCrossField& field);

/// Quads: two crossed ribbons along each edge (i, j), j in neighbours[i] and
/// j > i, a hundredth of the mean edge length thick, each end in its
/// vertex's colour 0 (white without colours). 8M vertices, 16M indices.
/// Neighbours that name no vertex are left out.
QZMESHLIB_EXPORT qz::qzGenericGeometry* GraphToGeometry(const qz::qzVertexBuffer* points,
                                                        const std::vector<std::set<std::uint64_t>>& neighbours);

/// Quads: the six faces of every leaf over the voxelizer's vertices (white),
/// 24 indices per leaf.
QZMESHLIB_EXPORT qz::qzGenericGeometry* HierarchicalVoxelizerToGeometry(const qzHierarchicalVoxelizer& voxelizer);

/// Triangles with normals: with showNormals and input normals, a closed
/// tapered prism per point standing along its normal times the spacing
/// radius r (8 vertices, 36 indices a point); otherwise an octahedron of
/// half-diagonal r / 3 (6 vertices, 24 indices a point).
QZMESHLIB_EXPORT qz::qzGenericGeometry* VertexBufferToGeometry(const qz::qzVertexBuffer* points, bool showNormals);

/// Triangles with normals: one triangle per point in its tangent plane, an
/// equilateral one of side r centred on the point for a unit normal. Needs
/// input normals.
QZMESHLIB_EXPORT qz::qzGenericGeometry* VertexBufferToGeometry2(const qz::qzVertexBuffer* points);

/// Triangles: a disc of `segments` triangles per point, of radius point size
/// times radiusScale, black in the centre and coloured at the rim by the
/// normal's direction (positive x, y, z red, green, blue; negative cyan,
/// magenta, yellow). (segments + 1) vertices and 3 segments indices a point.
/// Needs input normals and point sizes.
QZMESHLIB_EXPORT qz::qzGenericGeometry* VertexBufferToSplatGeometry(const qz::qzVertexBuffer* points,
                                                                    float radiusScale, std::uint32_t segments);

} // namespace qzDataToGeometry
