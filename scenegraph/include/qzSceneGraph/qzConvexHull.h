#pragma once

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace qz {

class qzCamera;

/// Convex regions as half-spaces and as meshes. A plane is (n.x, n.y, n.z, d)
/// and a point x lies inside when n . x + d > 0: normals point into the
/// region. The object collects planes; `computeMesh` clips a cube by them and
/// returns the closed, outward-wound mesh of what remains. The static
/// operations make planes from a point cloud and points from a depth map.
///
/// An object is used by one thread at a time; the static operations touch
/// only their arguments and may run on any thread. All arithmetic is in
/// double precision; the mesh positions are floats.
class QZSCENEGRAPH_EXPORT qzConvexHull {
public:
  using tPlane = Wm4::Vector4<double>;
  using tPoint = Wm4::Vector3<double>;

  qzConvexHull();
  ~qzConvexHull();
  qzConvexHull(const qzConvexHull&) = delete;
  qzConvexHull& operator=(const qzConvexHull&) = delete;

  /// Degrees: planes whose normals are closer than this may merge.
  double mAngleTolerance = 0.001;
  /// Merge distance of plane constants and of mesh vertices; 0 merges none.
  double mDistanceTolerance = 0.0;

  /// Appends (normal, d) as given (not normalised).
  void pushPlane(const Wm4::Vector3<double>& normal, double d);
  /// Moves every plane of `planes` to the end of this hull's list, in order;
  /// `planes` is left empty. The hull's own list changes nothing.
  void splicePlaneList(std::list<tPlane>& planes);
  const std::list<tPlane>& getPlanes() const { return *mPlanes; }

  /// The region inside every plane (each constant grown by offset) and the
  /// cube [-halfSize, halfSize]^3, as a new mesh the caller owns: closed,
  /// every triangle's (second - first) x (third - first) pointing out. A
  /// region that is empty gives a mesh without vertices or triangles.
  qzPointer<qzTriMesh> computeMesh(double offset, double halfSize) const;

  /// Appends to `planes` one inside-positive plane per usable face of the
  /// convex hull of `points`, after moving each point by up to jitter / 2
  /// times the bounding box's diagonal (fixed pseudo-random values, the same
  /// on every run). Returns that diagonal. Points with a coordinate that is
  /// not finite are left out; three points or fewer give no plane.
  static double ComputePointSetConvexHull(const std::list<tPoint>& points, std::list<tPlane>& planes,
                                          double jitter);

  /// Appends, for each block of blockSize x blockSize samples of a depth
  /// map of d x d samples (d = integer square root of their number; blocks
  /// at the right and top edge cut short), the world point of the block's
  /// sample farthest from the camera, when its depth is above 0. A block
  /// size of 0 or a camera whose view-projection cannot be inverted adds
  /// nothing and logs a warning.
  static void ComputePointSetFromDepthMap(const std::vector<double>& depths, const qzCamera& camera,
                                          std::uint32_t blockSize, std::list<tPoint>& points);

private:
  std::unique_ptr<std::list<tPlane>> mPlanes;
};

} // namespace qz
