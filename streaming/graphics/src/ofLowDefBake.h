#pragma once

// The steps of the low-definition bake that the tests and the fuzz target
// reach on their own. Private to the library.

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzIndexBuffer;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

namespace of::impl {

enum class JoinResult { Joined, Empty, Mismatch, TooLarge };

/// One vertex and index buffer pair to join (not owned), with the placement
/// its vertices get on the way (null: as they are).
struct JoinPiece {
  const qz::qzVertexBuffer* vertices = nullptr;
  const qz::qzIndexBuffer* indices = nullptr;
  const qz::qzGenericTransformation<float>* world = nullptr;
};

/// The engine of ConcatenateTriMeshes, over buffer pairs: the placed
/// instance copies are joined without a scene object (and its bound) each.
JoinResult JoinBuffers(const std::vector<JoinPiece>& pieces,
                       qz::qzPointer<qz::qzVertexBuffer>& vertices,
                       qz::qzPointer<qz::qzIndexBuffer>& indices);

/// Joins tri-meshes (null entries dropped) into one vertex and one 32-bit
/// index buffer, mesh after mesh, each mesh's indices shifted by the
/// vertices before it; a mesh whose world transform is not the identity has
/// its copied vertices transformed. Counts are summed in 64 bits. Both
/// outputs are null unless Joined: Empty for no mesh, Mismatch for layouts
/// that differ, indices that are not 32-bit or not below their mesh's
/// vertex count, TooLarge when the totals do not fit a buffer.
JoinResult ConcatenateTriMeshes(const std::vector<qz::qzPointer<qz::qzTriMesh>>& meshes,
                                qz::qzPointer<qz::qzVertexBuffer>& vertices,
                                qz::qzPointer<qz::qzIndexBuffer>& indices);

/// Writes the vertices of `source` (position 3, normal 3 in xyz32, fog 1
/// floats, any other channels copied) to `destination` (room for all of
/// them, same layout) placed by `transform`: positions by its homogeneous
/// matrix, normals by its matrix part (no scale, not renormalised), fog =
/// the instance id. True when the placement mirrors (negative determinant).
bool PlaceInstance(const qz::qzVertexBuffer& source,
                   const qz::qzGenericTransformation<float>& transform,
                   std::uint32_t instanceId, std::byte* destination);

} // namespace of::impl
