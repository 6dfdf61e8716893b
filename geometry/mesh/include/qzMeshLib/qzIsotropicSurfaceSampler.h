#pragma once

#include <qzMeshLib/qzMeshProperties.h>
#include <qzMeshLib/qzSurfaceSampler.h>

/// Samples a triangle mesh evenly: samples keep a spacing r = 1/sqrt(pi x
/// density). The mesh is cut by a grid of cells of diagonal r into pieces
/// (one per triangle and cell), the pieces of a cell joined through mesh
/// edges form groups, and darts thrown into each group in turn give it at
/// most one sample, kept only when no sample of a neighbouring group lies
/// closer than r. The points come from the library's shared random draw, so
/// a second call continues the sequence and the points depend on every
/// draw made before in the process.
///
/// The mesh's triangles are read from 32-bit or 16-bit index buffers; a
/// triangle naming no vertex is skipped, and a point whose cell is off the
/// grid (a corner that is not finite) is dropped. Pieces join through the
/// mesh's edge table (of the indices widened, for 16-bit ones), which a mesh
/// with an index of no vertex does not have (one line on standard output):
/// each of its pieces is then a group of its own.
///
/// Ownership and threads as the base; the edge table is built once, at
/// construction.
class QZMESHLIB_EXPORT qzIsotropicSurfaceSampler final : public qzSurfaceSampler {
public:
  explicit qzIsotropicSurfaceSampler(const qz::qzTriMesh* mesh);
  qzIsotropicSurfaceSampler(const qzIsotropicSurfaceSampler& other) = default;
  qzIsotropicSurfaceSampler(qzIsotropicSurfaceSampler&& other) noexcept = default;
  qzIsotropicSurfaceSampler& operator=(const qzIsotropicSurfaceSampler& other) = default;
  qzIsotropicSurfaceSampler& operator=(qzIsotropicSurfaceSampler&& other) noexcept = default;
  ~qzIsotropicSurfaceSampler() override = default;

  /// Positions and, when the layout has normals, the unit normal of each
  /// sample's triangle (zero for a degenerate one); other channels zero.
  /// Empty when the density is not finite and positive, the mesh has no
  /// triangle, or the grid would need more than 2^32 cells.
  qz::qzVertexBuffer* sample(const qz::qzAttributes& attributes) override;

private:
  qzMeshProperties mProperties;
};
