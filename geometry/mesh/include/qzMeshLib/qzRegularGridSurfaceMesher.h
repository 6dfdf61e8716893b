#pragma once

#include <qzMeshLib/qzSurfacePolygonizer.h>

#include <qzSystem/qzProgressMonitorable.h>

/// Polygonizes a point-set surface on a uniform grid of 2^depth cells per
/// axis (depth clamped to 1 to 10 when used) laid over the surface's points
/// grown by their sizes: the cells holding a point first, then every cell
/// reached across a face that the zero set crosses, until a cell whose
/// centre potential is infinite (too few supporting points) stops the
/// growth. Marching-cubes triangles per cell, vertices placed by ten
/// bisection steps on their edges; normals stay zero and the bound is not
/// updated. Console lines on standard output. The surface is borrowed; one
/// computeMesh at a time per object.
class QZMESHLIB_EXPORT qzRegularGridSurfaceMesher final : public qzSurfacePolygonizer,
                                                          public qz::qzProgressMonitorable {
public:
  explicit qzRegularGridSurfaceMesher(const qzPointSetSurface* surface) : qzSurfacePolygonizer(surface) {}
  qzRegularGridSurfaceMesher(const qzRegularGridSurfaceMesher&) = default;
  qzRegularGridSurfaceMesher& operator=(const qzRegularGridSurfaceMesher&) = default;
  ~qzRegularGridSurfaceMesher() override = default;

  void setDepth(unsigned depth) { mDepth = depth; }
  /// A new geometry (3 position and 3 normal channels, 32-bit indices),
  /// owned by the caller; empty when the point set has no point.
  qz::qzGeometry* computeMesh() override;

private:
  unsigned mDepth = 7;
};
