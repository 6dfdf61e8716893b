#pragma once

// What the kinds of bounding-volume trees share when they bound a node: the
// mesh's vertices used by a run of triangles, read through the checked views
// (buffers come from files).

#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Vector3.h>

#include <vector>

namespace qz::geometry {

/// The positions of the vertices that the triangles listed at positions
/// first..last of `triangles` use, each once, in ascending vertex order,
/// into `out` (cleared first). A triangle with an index that is no vertex of
/// the mesh adds nothing. The mesh's buffers are resident for the call.
void usedPositions(const qzTriMesh& mesh, int first, int last, const int* triangles,
                   std::vector<Wm4::Vector3<float>>& out);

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
