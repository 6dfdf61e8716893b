#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>

class qzPointSetSurface;

namespace qz {
class qzGeometry;
} // namespace qz

/// The polygonizers that turn the zero set of a point-set surface into a
/// triangle mesh, and the case tables they share. The surface is borrowed:
/// the caller keeps it alive for the polygonizer's lifetime. The lookups
/// read constant data and may be called from any thread.
///
/// Cube corner i has x, y, z offsets in bits 0, 1, 2 of i. A square face is
/// a ring of nine slots: 0, 2, 4, 6 its corners in order, 2k + 1 the
/// midpoint of the side from slot 2k to slot (2k + 2) mod 8 (filled with the
/// following corner when the side has none), 8 its centre. Tetrahedron
/// edges: 0 corners 0-1, 1: 1-2, 2: 0-2, 3: 0-3, 4: 1-3, 5: 2-3.
class QZMESHLIB_EXPORT qzSurfacePolygonizer {
public:
  explicit qzSurfacePolygonizer(const qzPointSetSurface* surface) : mSurface(surface) {}

  /// A new geometry, owned by the caller.
  virtual qz::qzGeometry* computeMesh() = 0;

  /// The triangles (triples of cube edge numbers) for the corners whose bit
  /// of the low 8 bits of `configuration` is clear, the surface's inside
  /// facing the set corners; `edges` receives the 12 edges' corner pairs
  /// (lower corner first).
  static const std::uint32_t* GetCubePolygonConfiguration(std::uint32_t configuration, std::uint32_t& noTriangles,
                                                          const std::uint32_t*& edges);
  /// The triangles (triples of slot numbers) covering a square face:
  /// configuration 0 to 15 has bit k set when side k carries its midpoint,
  /// 16 is the face cut into four quarters around its centre.
  static const std::uint32_t* GetSquarePolygonConfiguration(std::uint32_t configuration,
                                                            std::uint32_t& noTriangles);
  /// The zero set of a tetrahedron (triples of edge numbers) for the corners
  /// set in `configuration` (0 to 15); on a tetrahedron with
  /// det(p1 - p0, p2 - p0, p3 - p0) > 0 its normals point at the set corners.
  static const std::uint32_t* GetTetrahedronPolygonConfiguration(std::uint32_t configuration,
                                                                 std::uint32_t& noTriangles);

protected:
  qzSurfacePolygonizer(const qzSurfacePolygonizer&) = default;
  qzSurfacePolygonizer& operator=(const qzSurfacePolygonizer&) = default;
  ~qzSurfacePolygonizer() = default;

  const qzPointSetSurface* mSurface;
};
