#pragma once

// What the mesh repairs share: checked 32-bit access to a mesh's arrays,
// buffer installation and the vertex neighbour sets.

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshRepair.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qz::repair {

using tVector = Wm4::Vector3<float>;

/// The arrays of a mesh that passed the checks: vertices with positions in
/// memory (4-byte aligned records), 32-bit indices each naming a vertex.
struct MeshArrays {
  qzVertexBuffer* vertices = nullptr;
  qzIndexBuffer* indices = nullptr;
  std::int32_t* index = nullptr;
  int indexCount = 0;
  int vertexCount = 0;
  bool normals = false;

  int faceCount() const { return indexCount / 3; }
  std::int32_t* face(int f) const { return index + 3 * f; }
  tVector& position(int i) const { return vertices->Position3(i); }
  tVector normal(int i) const { return normals ? vertices->Normal3(i) : tVector(0.0f, 0.0f, 0.0f); }
};

/// False (the mesh to be left alone) for a null mesh, vertices without
/// positions in memory, index data missing or an index outside the
/// vertices. A 16-bit index buffer is replaced by a 32-bit copy first.
/// With positionsOnly the indices are neither checked nor widened (and not
/// set in `out`): for the steps that read positions alone.
bool access(qzTriMesh* mesh, MeshArrays& out, bool positionsOnly = false);

/// A new 32-bit index buffer of these indices, installed in the mesh.
void installIndices(qzTriMesh* mesh, const std::vector<std::int32_t>& indices);

/// The old layout, `count` zero-filled vertices; the caller installs it.
qzVertexBuffer* newVertices(const qzVertexBuffer& like, int count);

/// For every vertex the ascending set of the other corners of its faces.
std::vector<std::set<int>> neighbourSets(const MeshArrays& mesh);

/// One record per face: the faces sharing exactly two of its corner indices,
/// in increasing order; not visited.
std::vector<_FaceStruct> faceRecords(const MeshArrays& mesh);

/// For every vertex, the lowest-numbered vertex at exactly its position
/// (-0 and +0 equal).
std::vector<int> lowestAtPosition(const MeshArrays& mesh);

/// The unit normal of a face of valid indices; (0, 0, 0) when degenerate.
template <class Index> tVector faceNormal(const MeshArrays& mesh, const Index* face) {
  const tVector p0 = mesh.position(int(face[0]));
  return geometry::safeNormalize((mesh.position(int(face[1])) - p0).Cross(mesh.position(int(face[2])) - p0));
}

/// Whether the two triples are the same face with the same winding.
inline bool sameWinding(const std::int32_t* s, const int* t) {
  return (s[0] == t[0] && s[1] == t[1] && s[2] == t[2]) || (s[0] == t[1] && s[1] == t[2] && s[2] == t[0]) ||
         (s[0] == t[2] && s[1] == t[0] && s[2] == t[1]);
}

} // namespace qz::repair
