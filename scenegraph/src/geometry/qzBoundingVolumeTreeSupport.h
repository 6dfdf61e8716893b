#pragma once

// What the kinds of bounding-volume trees share when they bound a node: the
// mesh's vertices used by a run of triangles, read through the checked views
// (buffers come from files), and the registry of the kinds' fits.

#include <qzSceneGraph/qzBoundingVolumeTree.h>
#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzTriMesh.h>

#include "geometry/qzGeometryAccess.h"

#include <Wm4/Box3.h>
#include <Wm4/Line3.h>
#include <Wm4/Sphere3.h>
#include <Wm4/Vector3.h>

#include <variant>
#include <vector>

namespace qz::geometry {

/// A mesh's buffers, resident while this lives, and their checked views.
struct MeshData {
  explicit MeshData(const qzTriMesh& mesh)
      : vertexLoader(const_cast<qzVertexBuffer*>(mesh.getVertexBuffer().get())),
        indexLoader(const_cast<qzIndexBuffer*>(mesh.getIndexBuffer().get())),
        vertices(const_cast<qzVertexBuffer*>(mesh.getVertexBuffer().get())), indices(mesh.getIndexBuffer().get()) {}

  /// False when the triangle is not in the buffer or names no vertex.
  bool corners(int triangle, int (&out)[3]) const {
    return triangle >= 0 && triangle < indices.count() / 3 && indices.read(3 * triangle, 3, vertices, out);
  }

  qzDataLoader vertexLoader;
  qzDataLoader indexLoader;
  VertexView vertices;
  IndexView indices;
};

/// The positions of the vertices that the triangles listed at positions
/// first..last of `triangles` use, each once, in ascending vertex order,
/// into `out` (cleared first). A triangle with an index that is no vertex of
/// the mesh adds nothing. The mesh's buffers are resident for the call.
void usedPositions(const qzTriMesh& mesh, int first, int last, const int* triangles,
                   std::vector<Wm4::Vector3<float>>& out);

/// A node's bound as plain values: a box in box trees, a sphere in sphere
/// trees.
using tFittedBound = std::variant<Wm4::Box3<float>, Wm4::Sphere3<float>>;

/// How a kind bounds a node, apart from making the bound: a fit from the
/// positions of the node's vertices (in ascending vertex order) that also
/// gives the line the node splits along, and the store of fitted values
/// into a bound of the kind made by its world-bound function. The fit makes
/// no object, so workers may run it at once on different nodes.
struct KindFit {
  /// The model-bound function that makes and fits a bound the same way.
  qzBoundingVolumeTree::tCreateModelBound createdBy = nullptr;
  void (*fit)(const std::vector<Wm4::Vector3<float>>& points, tFittedBound& fitted,
              Wm4::Line3<float>& splitLine) = nullptr;
  void (*store)(const tFittedBound& fitted, qzLegacyBoundingVolume& bound) = nullptr;
};

/// Called by the kinds' Initialize, before any build of theirs.
void registerFit(int bvType, const KindFit& fit);
/// The fit of the function in creation table `bvType`, or null when that
/// function is not one a kind registered.
const KindFit* fitStandingFor(int bvType, qzBoundingVolumeTree::tCreateModelBound current);

/// Fills a kind's entries of the creation tables once per process; the
/// first caller does it under the guard of a function-local static.
template <class Kind> bool registerOnce(bool& registeredFlag) {
  static const bool registered = [&registeredFlag] {
    Kind::Initialize();
    registeredFlag = true;
    return true;
  }();
  return registered;
}

} // namespace qz::geometry
